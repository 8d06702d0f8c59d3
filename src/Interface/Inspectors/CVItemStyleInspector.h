/*
 * Declares an inspector pane that edits row styles through plain widgets, with the spacing values
 * each given a stepper and a text field. Edits come in through the change methods, which take the
 * control as a bare QObject. The widget pointers are members that start out null and are handed
 * out as they are, so the view has to be built before a getter is of use. The private helpers take
 * a VSStyleAttribute, which lets one routine serve several controls instead of one routine per
 * value.
 */
#pragma once

#include "Varn/StyleView/VSSectionedSimpleStyleInspector.h"

#include <QColor>
#include <QPointer>

// Forward declarations are enough here because the header handles these types only through
// pointers. A source file that calls into one of the returned controls must include that control's
// own header.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class VAColorWell;
namespace platform {
class Stepper;
class TextField;
} // namespace platform

// The "Row" inspector pane: the numbering of a row's children, the spacing
// around a row, and its gutter colour, handle drawing, child sorting and page
// break, for every inspected style at once. Cell and column styles are edited
// through the row style they cascade from; the column titles' style never.
class CVItemStyleInspector : public VSSectionedSimpleStyleInspector {
    Q_OBJECT
public:
    CVItemStyleInspector();
    ~CVItemStyleInspector() override;

    QString inspectorName() const override;
    QString keyEquivalent() const override;
    unsigned keyEquivalentModifierMask() const override;
    QString imageName() const override { return QStringLiteral("CVItemStyleInspector"); }
    int defaultDisplayGroupNumber() const override { return 0; }
    int defaultDisplayOrderInGroup() const override { return 10; }
    bool defaultGroupVisibility() const override { return true; }

    VSStyle *filterStyle(VSStyle *style) override;
    bool editsUnmadeStylesOfList(const VSInspectedStyleList &list) const override;
    void redisplay() override;

    // The controls' actions (the sender is the control).
    void changeHeadingType(QObject *sender);
    void changeHeadingCase(QObject *sender);
    void changeHeadingPrefix(QObject *sender);
    void changeHeadingSuffix(QObject *sender);
    void changeItemChildIndentation(QObject *sender);
    void changePreItemSpace(QObject *sender);
    void changePostItemSpace(QObject *sender);
    void changeItemToNoteSpace(QObject *sender);
    void changeItemPreChildrenSpace(QObject *sender);
    void changeGutterColorCheckbox(QObject *sender);
    void changeGutterColor(QObject *sender);
    void changeHandleDisplay(QObject *sender);
    void changeAllowChildrenSorting(QObject *sender);
    void changeForcePageBreak(QObject *sender);

    // The controls (after inspectorView()).
    QComboBox *headingTypePopUpButton() const { return m_headingType; }
    QCheckBox *headingLowercaseCheckbox() const { return m_lowercase; }
    platform::TextField *headingPrefixTextField() const { return m_prefix; }
    platform::TextField *headingSuffixTextField() const { return m_suffix; }
    // Of the five stepper and field pairs, only the one for the space before a row has getters.
    platform::Stepper *preItemSpaceStepper() const { return m_preItemStepper; }
    platform::TextField *preItemSpaceTextField() const { return m_preItemField; }
    QCheckBox *gutterColorCheckbox() const { return m_gutterCheckbox; }
    VAColorWell *gutterColorWell() const { return m_gutterWell; }
    // A QButtonGroup is not a widget: it has no enabled state of its own, so enabling or disabling
    // goes through its buttons.
    QButtonGroup *handleDisplayMatrix() const { return m_handleMatrix; }
    QCheckBox *allowChildrenSortingButton() const { return m_allowSorting; }
    QCheckBox *forcePageBreakButton() const { return m_pageBreak; }
    QColor defaultGutterColor() const { return m_defaultGutterColor; }

protected:
    void loadView(QWidget *root) override;
    void awakeFromNib() override;
    void addSections() override;

private:
    // The stepper and field are references to pointers, so a call can fill in a pair of members
    // directly. The return value is a further widget besides those two.
    QWidget *spacingRow(QWidget *parent, class QGridLayout *grid, int row, const QString &label,
                        platform::Stepper *&stepper, platform::TextField *&field, const char *action,
                        const VSStyleAttribute *attribute);
    // Static, so the range can depend on the attribute alone and not on the pane or the styles it
    // is showing.
    static VSValueRange spacingRange(const VSStyleAttribute *attribute);
    // False when the field's text was refused (the old value shows again).
    bool setSpacingFromControl(const VSStyleAttribute *attribute, QObject *control);
    bool headingTextChanged(platform::TextField *field, const VSStyleAttribute *attribute) const;
    // Private here, yet still reached by virtual dispatch from the base class; code holding this
    // type cannot call it directly.
    bool canChangeInspectedStyles() const override;
    void nameAction(const QString &name);

    // Null initialisers throughout the widget members let a getter called too early return null
    // instead of an indeterminate pointer.
    QWidget *m_numberingView = nullptr, *m_spacingView = nullptr, *m_advancedView = nullptr;
    QComboBox *m_headingType = nullptr;
    QCheckBox *m_lowercase = nullptr;
    platform::TextField *m_prefix = nullptr, *m_suffix = nullptr;
    // Each stepper has a text field with the same stem in the next declaration; keep the two lists
    // in step when adding a spacing value.
    platform::Stepper *m_childIndentStepper = nullptr, *m_preItemStepper = nullptr, *m_postItemStepper = nullptr,
                      *m_noteSpaceStepper = nullptr, *m_preChildrenStepper = nullptr;
    platform::TextField *m_childIndentField = nullptr, *m_preItemField = nullptr, *m_postItemField = nullptr,
                        *m_noteSpaceField = nullptr, *m_preChildrenField = nullptr;
    QCheckBox *m_gutterCheckbox = nullptr;
    VAColorWell *m_gutterWell = nullptr;
    QLabel *m_handleLabel = nullptr;
    QButtonGroup *m_handleMatrix = nullptr;
    QCheckBox *m_allowSorting = nullptr, *m_pageBreak = nullptr;
    // A default-constructed QColor is invalid, so defaultGutterColor() returns an invalid colour
    // until this is assigned.
    QColor m_defaultGutterColor;
};
