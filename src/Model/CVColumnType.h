#pragma once

#include "Model/CVObjectValue.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>

class CVFormatter;
class CVOutline;
class VSStyle;

// Column type codes.
enum CVColumnTypeCode : int {
    CVRichTextColumnType = 0,
    CVCheckboxColumnType = 1,
    CVDateColumnType = 2,
    CVDurationColumnType = 3,
    CVPopUpListColumnType = 4,
    CVNumberColumnType = 5,
    CVLegacyPlainTextColumnType = 6, // only met in the previous version's files; holds no values
};

// Text alignments, with the platform's values.
enum class CVTextAlignment : int { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// What a column holds: value kind, default value, formatter, alignment and
// widths. Each column owns its own type object.
class CVColumnType : public platform::RefCounted {
public:
    explicit CVColumnType(int type);

    int _type() const { return m_type; }

    // The value kind of the type; None for a type that takes no values.
    static CVObjectValue::Kind valueClassForColumnType(int type);
    static CVTextAlignment defaultAlignmentForColumnType(int type);
    static platform::Ref<CVFormatter> defaultFormatterForColumnType(int type);
    // The value class's own reading of a string (no formatter); none when it fails.
    static CVObjectValue valueFromStringForColumnType(int type, const QString &string);
    // Null for codes outside 0 to 5.
    static QString humanReadableStringForColumnType(int type);

    CVObjectValue::Kind valueClass() const { return valueClassForColumnType(m_type); }
    bool acceptsValue(const CVObjectValue &value) const;
    platform::Ref<CVFormatter> defaultFormatter() const;
    float defaultWidth() const;
    float defaultMinimumWidth() const;
    bool usesFieldEditor() const;
    // A new default value of a new cell (a new empty text for rich text).
    // A rich text is made in baseStyle (the cell style of the cell it is for).
    CVObjectValue createDefaultValueInOutline(CVOutline *outline, VSStyle *baseStyle = nullptr) const;
    bool isEmptyValue(const CVObjectValue &value) const { return value.isEmpty(); }

private:
    int m_type;
};
