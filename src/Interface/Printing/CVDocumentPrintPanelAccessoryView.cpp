/*
 * Builds a column of print options and keeps it in step with a private copy of the print info. A
 * click goes to takeValueFromControl(), which writes one option into that copy, calls the change
 * handler and then has updateUI() set the controls again from what is stored. The owner loads the
 * copy through the configure or update method and fetches the result with printInfo(). The button
 * ids in both radio groups are the stored option values themselves, so writing and reading need no
 * translation table.
 */
#include "Interface/Printing/CVDocumentPrintPanelAccessoryView.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVPrintInfoExtensions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QString localized(const char *text)
{
    return QCoreApplication::translate("CVDocumentPrintPanelAccessoryView", text);
}

// Adding the widgets to the layout also makes them children of the new box, although they were
// created with the panel as parent.
QWidget *indented(QWidget *parent, QList<QWidget *> widgets)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return box;
}
} // namespace

CVDocumentPrintPanelAccessoryView::CVDocumentPrintPanelAccessoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DocumentPrintPanelAccessoryView"));
    m_pageHeaders = new QCheckBox(localized("Print page headers and footers"), this);
    m_columnHeaders = new QCheckBox(localized("Print column titles"), this);
    m_rowFiltering = new QCheckBox(localized("Leave out rows by their checkbox"), this);
    m_excludeChecked = new QRadioButton(localized("Checked rows"), this);
    m_excludeUnchecked = new QRadioButton(localized("Unchecked rows"), this);
    m_rowFilterMatrix = new QButtonGroup(this);
    // These ids are written as the status filter mask and matched against it in updateUI(). Zero
    // stays free because it means no filtering.
    m_rowFilterMatrix->addButton(m_excludeChecked, 4);
    m_rowFilterMatrix->addButton(m_excludeUnchecked, 1);
    m_rowsExpanded = new QCheckBox(localized("Print all rows expanded"), this);
    m_selectionOnly = new QCheckBox(localized("Print selected rows only"), this);
    m_notes = new QCheckBox(localized("Print notes"), this);
    m_notesAsShown = new QRadioButton(localized("As shown in the document"), this);
    m_notesExpanded = new QRadioButton(localized("All notes expanded"), this);
    m_notePrintBehaviorMatrix = new QButtonGroup(this);
    // Ids 0 and 1 are the note expansion values; 2 means notes are not printed and belongs to the
    // checkbox, so it has no radio button.
    m_notePrintBehaviorMatrix->addButton(m_notesAsShown, 0);
    m_notePrintBehaviorMatrix->addButton(m_notesExpanded, 1);
    m_handles = new QCheckBox(localized("Print row handles"), this);
    m_handles->setChecked(true);
    // Each choice says which checkbox above it it belongs to, as in Page Setup.
    for (QAbstractButton *radio : m_rowFilterMatrix->buttons())
        radio->setAccessibleDescription(m_rowFiltering->text());
    for (QAbstractButton *radio : m_notePrintBehaviorMatrix->buttons())
        radio->setAccessibleDescription(m_notes->text());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pageHeaders);
    layout->addWidget(m_columnHeaders);
    layout->addWidget(m_rowFiltering);
    layout->addWidget(indented(this, {m_excludeChecked, m_excludeUnchecked}));
    layout->addWidget(m_rowsExpanded);
    layout->addWidget(m_selectionOnly);
    layout->addWidget(m_notes);
    layout->addWidget(indented(this, {m_notesAsShown, m_notesExpanded}));
    layout->addWidget(m_handles);
    layout->addStretch(1);

    // clicked and idClicked fire for the user's actions but not for setChecked(), so refreshing
    // the controls does not write options back.
    for (QCheckBox *box : {m_pageHeaders, m_columnHeaders, m_rowFiltering, m_rowsExpanded, m_selectionOnly, m_notes, m_handles})
        connect(box, &QCheckBox::clicked, this, [this, box] { takeValueFromControl(box); });
    for (QButtonGroup *group : {m_rowFilterMatrix, m_notePrintBehaviorMatrix})
        connect(group, &QButtonGroup::idClicked, this, [this, group] { takeValueFromControl(group); });
}

CVDocumentPrintPanelAccessoryView::~CVDocumentPrintPanelAccessoryView() = default;

// The print info and adornment are copied, but the outline view is kept as a bare pointer and must
// stay alive while the panel can refresh. The change handler is not called.
void CVDocumentPrintPanelAccessoryView::configureWithPrintInfoPageAdornmentOriginalOutlineView(
    const platform::PrintInfo &info, const CVPageAdornment &adornment, CVOutlineView *outlineView)
{
    m_printInfo = info;
    m_adornment = adornment;
    m_outlineView = outlineView;
    updateUI();
}

// Keeps the adornment and outline view from the last configuration.
void CVDocumentPrintPanelAccessoryView::updateFromPrintInfo(const platform::PrintInfo &info)
{
    m_printInfo = info;
    updateUI();
}

void CVDocumentPrintPanelAccessoryView::takeValueFromControl(QObject *sender)
{
    if (m_updating)
        return;
    platform::PrintInfo &info = m_printInfo;
    // The two header options are stored inverted: 0 prints, 1 leaves out. Switching row filtering
    // on starts with mask 4, the checked rows, and switching notes on starts with 0, as shown.
    // checkedId() is -1 when no radio is chosen, which max() turns into 0.
    if (sender == m_pageHeaders)
        ext::setPageHeaderPrintBehavior(info, m_pageHeaders->isChecked() ? 0 : 1);
    else if (sender == m_columnHeaders)
        ext::setColumnHeaderPrintBehavior(info, m_columnHeaders->isChecked() ? 0 : 1);
    else if (sender == m_rowFiltering)
        ext::setStatusFilterMask(info, m_rowFiltering->isChecked() ? 4 : 0);
    else if (sender == m_rowFilterMatrix)
        ext::setStatusFilterMask(info, unsigned(std::max(0, m_rowFilterMatrix->checkedId())));
    else if (sender == m_selectionOnly)
        ext::setPrintScope(info, m_selectionOnly->isChecked() ? 1 : 0);
    else if (sender == m_rowsExpanded)
        ext::setItemExpansion(info, m_rowsExpanded->isChecked() ? 1 : 0);
    else if (sender == m_notes)
        ext::setNoteExpansion(info, m_notes->isChecked() ? 0 : 2);
    else if (sender == m_notePrintBehaviorMatrix)
        ext::setNoteExpansion(info, unsigned(std::max(0, m_notePrintBehaviorMatrix->checkedId())));
    else if (sender == m_handles)
        ext::setHideHandles(info, !m_handles->isChecked());
    // The handler already sees the new option through printInfo(), while dependent controls are
    // refreshed only afterwards.
    if (m_changed)
        m_changed();
    updateUI();
}

// A tag that no button carries, such as -1, leaves the whole group unchecked.
void CVDocumentPrintPanelAccessoryView::_selectTag(QButtonGroup *group, int tag)
{
    // An empty selection needs the group to let go of its buttons first.
    group->setExclusive(false);
    for (QAbstractButton *button : group->buttons())
        button->setChecked(group->id(button) == tag);
    group->setExclusive(true);
}

void CVDocumentPrintPanelAccessoryView::updateUI()
{
    m_updating = true;
    const platform::PrintInfo &info = m_printInfo;
    const bool anyHeaders = m_adornment.headersOrFootersAreActiveForAnyPages();
    m_pageHeaders->setEnabled(anyHeaders);
    // Without active headers or footers the box shows unchecked, but the stored option is
    // untouched and shows again once there are some.
    m_pageHeaders->setChecked(anyHeaders && ext::pageHeaderPrintBehavior(info) == 0);
    m_columnHeaders->setChecked(ext::columnHeaderPrintBehavior(info) == 0);
    const unsigned mask = ext::statusFilterMask(info);
    m_rowFiltering->setChecked(mask != 0);
    for (QAbstractButton *button : m_rowFilterMatrix->buttons())
        button->setEnabled(mask != 0);
    // Mask 4 selects the checked rows and mask 1 the unchecked ones; mask 0 becomes -1 and clears
    // both.
    _selectTag(m_rowFilterMatrix, mask ? int(mask) : -1);
    // The selection is read only here, so a later change to it shows at the next refresh.
    m_selectionOnly->setEnabled(m_outlineView && m_outlineView->selectedRowCount() > 0);
    m_selectionOnly->setChecked(ext::printScope(info) == 1);
    m_rowsExpanded->setChecked(ext::itemExpansion(info) == 1);
    const unsigned notes = ext::noteExpansion(info);
    m_notes->setChecked(notes != 2);
    for (QAbstractButton *button : m_notePrintBehaviorMatrix->buttons())
        button->setEnabled(notes != 2);
    _selectTag(m_notePrintBehaviorMatrix, notes != 2 ? int(notes) : -1);
    // The handles box keeps what it was last given.
    m_updating = false;
}
