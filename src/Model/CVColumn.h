#pragma once

#include "Model/CVColumnType.h"
#include "Model/CVObjectValue.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSStyleListener.h"

#include <QString>

class CVDocumentInterface;
class CVEnumeration;
class CVEnumerationMember;
class CVFormatter;
class CVItem;
class CVOutline;
class CVSummary;
class CVTextStorage;
class VSStyle;
class VSStyleChange;

namespace platform {
class AttributedString;
class UndoManager;
}

// One column of an outline: identity, presentation, value type with
// formatter and pop-up list, summary kind and sort order. Every setter is
// undoable and, while the column is part of its outline, tells the outline.
class CVColumn : public platform::RefCounted, public VSIdentifiedObject, public VSStyleOwner {
public:
    CVColumn(int typeCode, CVOutline *outline, const QString &identifier);
    ~CVColumn() override;
    // A checkbox column with the state summary and no identifier.
    static platform::Ref<CVColumn> createStatusColumn(CVOutline *outline);

    CVOutline *outline() const { return m_outline; }
    void _setOutline(CVOutline *outline);
    CVDocumentInterface *document() const;
    platform::UndoManager *undoManager() const;
    const QString &identifier() const { return m_identifier; }
    const QString &identifierAllowingNil() const { return m_identifier; }
    // The number rows keep this column's cells under (CVCellKeys.h).
    quint32 cellKey() const;
    const QString &title() const { return m_title; }
    CVColumnType *type() const { return m_type.get(); }
    int typeCode() const { return m_type->_type(); }
    float width() const { return m_width; }
    float minimumWidth() const { return m_minimumWidth; }
    float maximumWidth() const { return m_maximumWidth; }
    const CVSummary *summaryClass() const { return m_summaryClass; }
    int sortOrder() const { return m_sortOrder; }
    bool prints() const { return m_prints; }
    CVFormatter *formatter() const { return m_formatter.get(); }
    CVEnumeration *enumeration() const { return m_enumeration.get(); }
    CVTextStorage *note() const { return m_note.get(); }
    int plainTextExportWidth() const { return m_plainTextExportWidth; }
    // The paragraph alignment of the column style, so cells drawn through
    // their style align as the column says and files keep it with the style.
    CVTextAlignment alignment() const;
    bool isNoteColumn() const;
    bool isStatusColumn() const;
    bool isOutlineColumn() const;
    bool usesFieldEditor() const;
    bool isRegisteredWithOutline() const { return m_identifierRegisteredWithOutline; }
    bool modifiedSinceLastSync() const { return m_modifiedSinceLastSync; }
    void setModifiedSinceLastSync(bool flag) { m_modifiedSinceLastSync = flag; }

    QString label() const;
    // A checked or unchecked state in a state-summarised checkbox column is
    // pushed down to the descendants.
    bool shouldRecursivelySetValue(const CVObjectValue &value) const;
    QString formattedStringForValue(const CVObjectValue &value) const;
    QString stringValueOfColumnValue(const CVObjectValue &value) const;
    // A checkbox column takes only text that names a state: none for other text.
    CVObjectValue columnValueFromStringInItem(const QString &string, CVItem *item) const;
    // The state a text names ("checked", "yes", "true", "1", "x", "✓" and
    // their opposites, the text exports' boxes); -1 for any other text.
    static int checkboxStateForString(const QString &string);
    // Rich-text columns keep the formatting (in baseStyle); the others read
    // the characters, or take the type's default for none.
    CVObjectValue columnValueFromAttributedStringBaseStyle(const platform::AttributedString &string, VSStyle *baseStyle) const;

    void setTitle(const QString &title);
    void setMinimumWidth(float width);
    void setMaximumWidth(float width);
    void setWidth(float width) { setWidthIsUndoable(width, true); }
    void setWidthIsUndoable(float width, bool undoable);
    void setPlainTextExportWidth(int width);
    void setSortOrder(int order);
    void setPrints(bool flag);
    void setNote(CVTextStorage *note);
    // Raises NSInvalidArgumentException for a summary not valid for the type.
    void setSummaryClass(const CVSummary *summary);
    void setTypeCode(int code);
    void setFormatter(CVFormatter *formatter);
    void setAlignment(CVTextAlignment alignment);
    void _setEnumeration(CVEnumeration *enumeration);

    // Conversion modes of the type-change routine.
    enum ConvertValues { ConvertNow = 0, ConvertWhenRedoing = 1, DoNotConvert = 2 };
    void _setTypeCodeSummaryClassFormatterAlignmentConvertValues(int code, const CVSummary *summary, CVFormatter *formatter,
                                                                CVTextAlignment alignment, int mode,
                                                                CVEnumeration *enumerationToRestore = nullptr);

    // Hooks of the column's pop-up list.
    void enumerationWillChange(CVEnumeration *enumeration);
    void enumerationDidChange(CVEnumeration *enumeration);
    void enumerationWillRemoveMember(CVEnumerationMember *member);
    void replaceValueWithValue(const CVObjectValue &oldValue, const CVObjectValue &newValue);

    // Style (CVColumnStyle.cpp): cascades from the outline's base style.
    // style() also names it for the style palette by label and position.
    VSStyle *style();
    VSStyle *_style() const { return m_style.get(); }
    // Null for none (the style's value equals the attribute's default).
    QVariant backgroundColor() const;
    // Takes a colour or null (none); anything else raises NSInvalidArgumentException.
    void setBackgroundColor(const QVariant &color);
    void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;

    // Registry hooks
    void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *registry, const QString &identifier) override;
    void removedFromIdentifierRegistry(VSIdentifierRegistry *registry) override;

private:
    void touched();
    void _makeStyle(CVTextAlignment alignment);
    void _setStyleAlignment(CVTextAlignment alignment);

    CVOutline *m_outline = nullptr; // not retained
    QString m_identifier;
    mutable quint32 m_cellKey = 0; // of m_identifier, 0 until asked
    QString m_title;
    platform::Ref<CVColumnType> m_type;
    float m_width = 100;
    float m_minimumWidth = 13;
    float m_maximumWidth = 1000000;
    const CVSummary *m_summaryClass = nullptr;
    int m_sortOrder = 0;
    bool m_prints : 1 = true;
    bool m_identifierRegisteredWithOutline : 1 = false;
    bool m_modifiedSinceLastSync : 1 = false;
    int m_plainTextExportWidth = 40;
    platform::Ref<CVFormatter> m_formatter;
    platform::Ref<CVEnumeration> m_enumeration;
    platform::Ref<CVTextStorage> m_note;
    platform::Ref<VSStyle> m_style;
    // The style's selection-relative name, and the label and position it was made from.
    QString m_styleName;
    QString m_styleNameLabel;
    qsizetype m_styleNameIndex = -1;
};

#include <QMetaType>
Q_DECLARE_METATYPE(CVColumn *)
