#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QStringList>

namespace platform {
class UserDefaults;
}

// The look of rows exported as RTF: the styled texts drawn as row handles
// (no children, expanded, collapsed) and status boxes (checked, unchecked,
// mixed), and the widths of the handle and box, the indentation per level
// and the gap between columns, in points. A style starts with the built-in
// values and takes what the user's defaults hold; the handle and box widths
// never fall below what their widest text needs.
class CVRTFExportStyle : public platform::RefCounted {
public:
    static const QString NoChildrenHandleStringKey;       // "CVRTFNoChildrenHandleString"
    static const QString ExpandedChildrenHandleStringKey; // "CVRTFExpandedChildrenHandleString"
    static const QString CollapsedChildrenHandleStringKey; // "CVRTFCollapsedChildrenHandleString"
    static const QString CheckedItemStringKey;            // "CVRTFCheckedItemString"
    static const QString UncheckedItemStringKey;          // "CVRTFUncheckedItemString"
    static const QString IndeterminateItemStringKey;      // "CVRTFIndeterminateItemString"
    static const QString HandleWidthKey;                  // "CVRTFHandleWidth"
    static const QString CheckboxWidthKey;                // "CVRTFCheckboxWidth"
    static const QString IndentWidthPerLevelKey;          // "CVRTFIndentWidthPerLevel"
    static const QString DistanceBetweenColumnsKey;       // "CVRTFDistanceBetweenColumns"
    static QStringList stringKeys();

    // Registers the defaults of the six texts and the two widths (once; the
    // defaults given are the standard ones unless a test passes its own).
    static void registerDefaults(platform::UserDefaults &defaults);
    // Built-in values, then the defaults' values.
    static platform::Ref<CVRTFExportStyle> defaultStyle();
    explicit CVRTFExportStyle(platform::UserDefaults *defaults = nullptr);

    const platform::AttributedString &noChildrenHandleString() const { return m_strings[0]; }
    const platform::AttributedString &expandedChildrenHandleString() const { return m_strings[1]; }
    const platform::AttributedString &collapsedChildrenHandleString() const { return m_strings[2]; }
    const platform::AttributedString &checkedItemString() const { return m_strings[3]; }
    const platform::AttributedString &uncheckedItemString() const { return m_strings[4]; }
    const platform::AttributedString &indeterminateItemString() const { return m_strings[5]; }
    // By the index of stringKeys().
    const platform::AttributedString &stringAtIndex(int index) const { return m_strings[index]; }

    float handleWidth() const;
    float checkboxWidth() const;
    float indentWidthPerLevel() const { return m_indentWidthPerLevel; }
    float distanceBetweenColumns() const { return m_distanceBetweenColumns; }
    // The widest of the three texts plus one point.
    float minimumHandleWidth() const { return m_minimumHandleWidth; }
    float minimumCheckboxWidth() const { return m_minimumCheckboxWidth; }

    // Reloads everything from the defaults; a text whose data does not read
    // as RTF keeps its built-in value.
    void takeDefaultValues();

    static platform::AttributedString builtInString(int index);
    // The width the text takes in its fonts, in points.
    static float widthOfString(const platform::AttributedString &string);
    // RTF data of a text (no document attributes) and back; a null result
    // when the data does not read.
    static QByteArray rtfData(const platform::AttributedString &string);
    static std::optional<platform::AttributedString> stringFromRTFData(const QByteArray &data);

private:
    ~CVRTFExportStyle() override;
    void takeBuiltInValues();
    void measureStrings();

    platform::UserDefaults *m_defaults;
    platform::AttributedString m_strings[6];
    float m_handleWidth = 0;
    float m_checkboxWidth = 0;
    float m_minimumHandleWidth = 0;
    float m_minimumCheckboxWidth = 0;
    float m_indentWidthPerLevel = 18;
    float m_distanceBetweenColumns = 0;
};
