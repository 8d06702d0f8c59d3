/*
 * Builds a print-settings panel with two tabs: options, margins and a column table beside a page
 * preview, and an editor for header and footer texts. Controls write their values into m_printInfo
 * and m_pageAdornment through takeValueFromControl(), and the preview is then redrawn from those
 * two. setDocument() supplies the outline and its columns, readPrintInfo() fills the controls and
 * texts, and writePrintInfo() gives the adornment back to the outline, so they are to be called in
 * that order. Two tags, m_pageHeadersPageTag and m_selectedPageHeaderTag, decide which stored text
 * the two text views show. Which text view has the focus decides where a variable is inserted, so
 * much of the code takes care when focus moves.
 */
#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"

#include "Editing/CVStepperTextField.h"
#include "Editing/CVTextView.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Printing/CVDocumentPrintPreviewView.h"
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVLengthFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariable.h"
#include "Model/CVVariableManager.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/LayoutManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using platform::tr;

namespace {

// Data roles for pop-up items: TagRole holds an int in the page pop-up, IdentifierRole a
// variable's identifier in the insert pop-up. An item without the role reads back as 0 or an empty
// string, which the handlers take as nothing to do.
constexpr int TagRole = Qt::UserRole + 1;
constexpr int IdentifierRole = Qt::UserRole + 2;

// Being noreturn, it can end the default case of a switch in a function that must return a value.
[[noreturn]] void inconsistency(const QString &message)
{
    throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), message);
}

} // namespace

// ---- Building the panel

CVDocumentPageLayoutAccessoryView::CVDocumentPageLayoutAccessoryView(QWidget *parent) : QWidget(parent)
{
    // Widgets created here without a parent get one when their layout is installed or when they
    // are added to the tab view, and Qt deletes them with that parent.
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    m_tabView = new QTabWidget(this);
    // Tab stops on the tabs themselves. The frame round them read as a
    // focusable filler without a name, and, the tabs being its focus proxy,
    // as focused beside them; its policy would reach the tabs through the proxy.
    m_tabView->setFocusProxy(nullptr);
    m_tabView->setFocusPolicy(Qt::NoFocus);
    top->addWidget(m_tabView);

    // General: options, margins, columns.
    auto *general = new QWidget;
    // The currentChanged handler further down recognises the tabs by these object names, not by
    // index, so tabs may be reordered but the names must match in both places.
    general->setObjectName(QStringLiteral("general"));
    auto *generalLayout = new QHBoxLayout(general);
    auto *options = new QVBoxLayout;
    m_alternateRowColors = new QCheckBox(tr("Print alternate row colors"));
    m_otherBackgroundColors = new QCheckBox(tr("Print other background colors"));
    m_scaleToFit = new QCheckBox(tr("Scale document to fit page width"));
    m_rowsExpanded = new QCheckBox(tr("Print all rows expanded"));
    m_flattenIndentation = new QCheckBox(tr("Flatten row indentation"));
    m_notes = new QCheckBox(tr("Print notes"));
    for (QCheckBox *box : {m_alternateRowColors, m_otherBackgroundColors, m_scaleToFit, m_rowsExpanded,
                           m_flattenIndentation, m_notes}) {
        options->addWidget(box);
        // clicked comes from the user and not from setChecked(), so filling the boxes in
        // _updateDisplay() does not write the values back.
        connect(box, &QCheckBox::clicked, this, [this, box] { takeValueFromControl(box); });
    }
    // The button ids are the note expansion values that go into the print info: 0 as shown, 1
    // expanded. The value 2, no notes, has no button and is set through m_notes.
    m_noteMatrix = new QButtonGroup(this);
    auto *notesAsShown = new QRadioButton(tr("As shown"));
    auto *notesExpanded = new QRadioButton(tr("Expanded"));
    // What the choices are of, for a reader that hears one alone.
    for (QRadioButton *radio : {notesAsShown, notesExpanded})
        radio->setAccessibleDescription(tr("Print notes"));
    m_noteMatrix->addButton(notesAsShown, 0);
    m_noteMatrix->addButton(notesExpanded, 1);
    auto *noteRow = new QHBoxLayout;
    noteRow->addSpacing(20);
    noteRow->addWidget(notesAsShown);
    noteRow->addWidget(notesExpanded);
    options->addLayout(noteRow);
    connect(m_noteMatrix, &QButtonGroup::idClicked, this, [this] { takeValueFromControl(m_noteMatrix); });
    auto *scaleRow = new QHBoxLayout;
    auto *scaleLabel = new QLabel(tr("Scale:"));
    m_scale = new QSpinBox;
    m_scale->setObjectName(QStringLiteral("scaleField"));
    // The spin box clamps what it is given: a stored scale of 5.0, or 500%, is shown as 400%.
    m_scale->setRange(10, 400);
    m_scale->setSuffix(QStringLiteral("%"));
    scaleLabel->setBuddy(m_scale);
    scaleRow->addWidget(scaleLabel);
    scaleRow->addWidget(m_scale);
    scaleRow->addStretch(1);
    options->addLayout(scaleRow);
    // editingFinished also comes when the field merely loses the focus; takeValueFromControl()
    // compares with the stored scale to tell a real change from that.
    connect(m_scale, &QSpinBox::editingFinished, this, [this] { takeValueFromControl(m_scale); });
    // Unlike clicked, valueChanged is also emitted for setValue() from code, which is why
    // _updateDisplay() raises m_updating.
    connect(m_scale, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
        // The arrows change it at once; typing waits for the end.
        if (!m_scale->hasFocus())
            takeValueFromControl(m_scale);
    });

    auto *margins = new QGridLayout;
    // The position in this list is the grid row and also the index into m_marginFields. The values
    // array in _updateDisplay() uses the same order, so a label moved here must be moved there
    // too, and the index constants such as PageLeft with it.
    const char *marginLabels[8] = {"Header top:", "Top margin:", "Header bottom:", "Left margin:",
                                   "Right margin:", "Footer top:", "Bottom margin:", "Footer bottom:"};
    for (int i = 0; i < 8; ++i) {
        auto *label = new QLabel(tr(marginLabels[i]));
        auto *field = new CVStepperTextField;
        field->setLabelControl(label);
        field->setFormatter(CVLengthFormatter::sharedLengthFormatter());
        m_marginFields[i] = field;
        margins->addWidget(label, i, 0, Qt::AlignRight);
        margins->addWidget(field, i, 1);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { takeValueFromControl(field); });
    }
    m_mirroring = new QCheckBox(tr("Mirror margins"));
    margins->addWidget(m_mirroring, 8, 1);
    connect(m_mirroring, &QCheckBox::clicked, this, [this] { takeValueFromControl(m_mirroring); });
    options->addLayout(margins);
    options->addStretch(1);
    generalLayout->addLayout(options);

    auto *right = new QVBoxLayout;
    m_preview = new CVDocumentPrintPreviewView;
    right->addWidget(m_preview, 1);
    m_columnTable = new QTableWidget(0, 3);
    m_columnTable->setHorizontalHeaderLabels({tr("Print"), tr("Column"), tr("Text Width")});
    m_columnTable->setAccessibleName(tr("Printed columns"));
    m_columnTable->verticalHeader()->hide();
    m_columnTable->horizontalHeader()->setStretchLastSection(true);
    m_columnTable->setMinimumHeight(90);
    // itemChanged is emitted for changes made by code as well as by the user, so code that fills
    // or corrects cells has to block the table's signals.
    connect(m_columnTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { _columnTableItemChanged(item); });
    right->addWidget(m_columnTable);
    auto *totalRow = new QHBoxLayout;
    auto *totalLabel = new QLabel(tr("Total width:"));
    totalRow->addWidget(totalLabel);
    m_totalWidth = new QLineEdit;
    totalLabel->setBuddy(m_totalWidth);
    m_totalWidth->setReadOnly(true);
    totalRow->addWidget(m_totalWidth);
    right->addLayout(totalRow);
    generalLayout->addLayout(right, 1);
    m_tabView->addTab(general, tr("General"));

    // Headers and footers.
    auto *headers = new QWidget;
    headers->setObjectName(QStringLiteral("headers"));
    auto *headersLayout = new QVBoxLayout(headers);
    auto *pageRow = new QHBoxLayout;
    m_pagePopUp = new QComboBox;
    m_pagePopUp->setFocusPolicy(Qt::NoFocus);
    m_pagePopUp->setToolTip(tr("The pages these headers and footers are for"));
    // activated is emitted for a choice by the user, even of the item already shown, and not for
    // setCurrentIndex(). Positive tags are page kinds to edit, negative ones are commands that
    // switch custom pages on or off.
    connect(m_pagePopUp, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const int tag = m_pagePopUp->itemData(index, TagRole).toInt();
        if (tag > 0)
            selectPageHeaderPage(tag);
        else if (tag < 0)
            togglePageHeaderCustomization(tag);
    });
    pageRow->addWidget(m_pagePopUp);
    m_slotMatrix = new QButtonGroup(this);
    const char *slotTitles[3] = {"Left", "Center", "Right"};
    // The tag doubles as button id and, less one, as index into slotTitles, so the slot constants
    // have to run from 1 to 3 in the order left, center, right.
    for (int tag = LeftSlot; tag <= RightSlot; ++tag) {
        auto *button = new QPushButton(tr(slotTitles[tag - 1]));
        button->setCheckable(true);
        // A click must not take the focus from the text view, or _withTextEditingEnded() would
        // find no view to give the focus back to.
        button->setFocusPolicy(Qt::NoFocus);
        m_slotMatrix->addButton(button, tag);
        pageRow->addWidget(button);
    }
    connect(m_slotMatrix, &QButtonGroup::idClicked, this, [this](int tag) { selectPageHeaderAndFooterLocationAction(tag); });
    m_insertPopUp = new QComboBox;
    // Without this, a click on the pop-up would move the focus out of the header or footer, and
    // _editingTextView() would have no view to insert into.
    m_insertPopUp->setFocusPolicy(Qt::NoFocus);
    m_insertPopUp->setToolTip(tr("Insert a page number, a date or another variable"));
    connect(m_insertPopUp, qOverload<int>(&QComboBox::activated), this, [this](int index) { insertVariableAtIndex(index); });
    pageRow->addStretch(1);
    pageRow->addWidget(m_insertPopUp);
    headersLayout->addLayout(pageRow);
    // The dialog is modal: the document window's ruler cannot be reached
    // while it is up, so the headers and footers have a ruler of their own.
    m_ruler = new CVMeasureView;
    m_ruler->stylesPullDownButton()->hide(); // a document window's styles; none here
    headersLayout->addWidget(m_ruler);
    m_headerTextView = new CVTextView;
    m_footerTextView = new CVTextView;
    for (CVTextView *view : {m_headerTextView, m_footerTextView}) {
        view->setRichText(true);
        view->setImportsGraphics(true);
        // The panel is delegate of both the view and its layout manager; the destructor has to
        // undo both.
        view->setDelegate(this);
        view->layoutManager()->setDelegate(this);
        view->setMinimumHeight(60);
    }
    auto *headerLabel = new QLabel(tr("Header:"));
    auto *footerLabel = new QLabel(tr("Footer:"));
    headerLabel->setBuddy(m_headerTextView);
    footerLabel->setBuddy(m_footerTextView);
    m_headerTextView->setAccessibleName(tr("Header"));
    m_footerTextView->setAccessibleName(tr("Footer"));
    headersLayout->addWidget(headerLabel);
    headersLayout->addWidget(m_headerTextView, 1);
    headersLayout->addWidget(footerLabel);
    headersLayout->addWidget(m_footerTextView, 1);
    // A lone "&" would be taken for a mnemonic.
    m_tabView->addTab(headers, tr("Headers & Footers").replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The preview is not refreshed while its tab is hidden, so it catches up here when General is
    // shown again. The insert pop-up is checked on the way to the other tab because the focus may
    // have changed meanwhile.
    connect(m_tabView, &QTabWidget::currentChanged, this, [this](int index) {
        const QString identifier = m_tabView->widget(index)->objectName();
        if (identifier == QLatin1String("headers"))
            _updateInsertPopUpEnabling();
        else if (identifier == QLatin1String("general"))
            m_preview->updateFromPrintInfoPageAdornment(m_printInfo, m_pageAdornment);
    });

    // As the panel's interface file sets it up.
    m_pageHeadersPageTag = -1;
    // The tag and the checked button are set side by side, since setChecked() does not emit
    // idClicked and would not update the tag.
    m_selectedPageHeaderTag = CenterSlot;
    m_slotMatrix->button(CenterSlot)->setChecked(true);
    _setupVariablePopUp();
}

CVDocumentPageLayoutAccessoryView::~CVDocumentPageLayoutAccessoryView()
{
    // The text views are child widgets, deleted by the QWidget destructor after this class's own
    // part is gone. A delegate call during their teardown would then reach an object half
    // destroyed.
    for (CVTextView *view : {m_headerTextView, m_footerTextView}) {
        view->setDelegate(nullptr);
        view->layoutManager()->setDelegate(nullptr);
    }
}

void CVDocumentPageLayoutAccessoryView::setPrintingViewFactory(
    std::function<std::unique_ptr<CVPrintingOutlineView>(const platform::PrintInfo &, const CVPageAdornment &)> factory)
{
    m_preview->setPrintingViewFactory(std::move(factory));
}

void CVDocumentPageLayoutAccessoryView::setDocument(CVDocumentInterface *document)
{
    // The column list is gathered below from the outline as it is at this moment. Setting the same
    // document again returns here and leaves the list as it was.
    if (document == m_document)
        return;
    m_document = document;
    _setupVariablePopUp();
    _updatePrintableColumns();
}

// ---- Reading and writing the print info

void CVDocumentPageLayoutAccessoryView::readPrintInfo()
{
    // The writer, if there is one, gets m_printInfo first, because everything below reads from it.
    if (m_writer)
        m_writer(m_printInfo);
    CVOutline *outline = m_document ? m_document->outline() : nullptr;
    CVColumn *note = outline ? outline->noteColumn() : nullptr;
    m_printingColumns = ext::printingColumns(m_printInfo);
    // The note column has no row in the table, so it must not count as a printing column. With
    // notes and one other column printing, the list is then one long and
    // _columnIsSolePrintingColumn() locks that other column.
    m_printingColumns.removeAll(note);
    m_pageAdornment = outline ? outline->pageAdornment() : CVPageAdornment();
    // The preview has to be configured before _updateDisplay(), which asks the preview's printing
    // view whether it fits the page width.
    m_preview->configureWithPrintInfoPageAdornment(m_printInfo, m_pageAdornment);
    _updateDisplay();
}

// Despite the name, the adornment is what gets written here; m_printInfo is already current,
// because the controls change it directly. Without a document or outline nothing is written.
void CVDocumentPageLayoutAccessoryView::writePrintInfo()
{
    // Typing still in a header or footer goes in first.
    setFocus(Qt::OtherFocusReason);
    CVOutline *outline = m_document ? m_document->outline() : nullptr;
    if (!outline)
        return;
    // For an outline that is not editable the adornment is still set, but with undo registration
    // off, so that it leaves no undo step.
    const bool disable = !outline->isEditable();
    platform::UndoManager *undo = m_document->undoManager();
    if (disable && undo)
        undo->disableUndoRegistration();
    // Disabling and enabling must be paired. Without the catch, an exception from the outline
    // would leave the document's undo registration switched off.
    try {
        outline->setPageAdornment(m_pageAdornment);
    } catch (...) {
        if (disable && undo)
            undo->enableUndoRegistration();
        throw;
    }
    if (disable && undo)
        undo->enableUndoRegistration();
}

// ---- Display

void CVDocumentPageLayoutAccessoryView::_updateDisplay()
{
    // While this is set, takeValueFromControl() returns at once. Otherwise setting the scale below
    // would be taken as the user's own choice and would switch fitting to the page width off.
    m_updating = true;
    m_alternateRowColors->setChecked(ext::printAlternateRowColors(m_printInfo));
    m_otherBackgroundColors->setChecked(ext::printOtherBackgroundColors(m_printInfo));
    // Without a choice of the user's, the box shows what printing will do.
    const CVPrintingOutlineView *pages = m_preview->printingOutlineView();
    m_scaleToFit->setChecked(!ext::hasScaleDocumentToFitPageWidth(m_printInfo) && pages
                                 ? pages->fitsPageWidth()
                                 : ext::scaleDocumentToFitPageWidth(m_printInfo));
    // Rounded, not cut: a scale of 0.29 held as a float can come out a hair under 29 when
    // multiplied by 100, and cutting would show 28.
    m_scale->setValue(int(std::lround(ext::scale(m_printInfo) * 100)));
    m_scale->setEnabled(!m_scaleToFit->isChecked()); // fitting the width sets the scale itself
    m_flattenIndentation->setChecked(ext::flattenRowIndentation(m_printInfo));
    m_rowsExpanded->setChecked(ext::itemExpansion(m_printInfo) == 1);
    // 0 and 1 match the ids in m_noteMatrix, and 2 means that notes are not printed. For 2 there
    // is no button, so the lookup gives null and the radio buttons keep their state.
    const unsigned notes = ext::noteExpansion(m_printInfo);
    m_notes->setChecked(notes != 2);
    if (QAbstractButton *cell = m_noteMatrix->button(int(notes)))
        cell->setChecked(true);
    for (QAbstractButton *cell : m_noteMatrix->buttons())
        cell->setEnabled(m_notes->isChecked());
    const QString &master = CVPageAdornment::MasterPagePageIdentifier;
    // Same order as the labels in the constructor. Four values come from the print info and four
    // from the adornment; the header bottom and footer top margins are kept per page kind, and the
    // ones of the master page are shown.
    const double values[8] = {m_pageAdornment.headerTopMargin(), m_printInfo.topMargin(),
                              m_pageAdornment.headerBottomMarginForPageIdentifier(master), m_printInfo.leftMargin(),
                              m_printInfo.rightMargin(), m_pageAdornment.footerTopMarginForPageIdentifier(master),
                              m_printInfo.bottomMargin(), m_pageAdornment.footerBottomMargin()};
    for (int i = 0; i < 8; ++i)
        m_marginFields[i]->setDoubleValue(values[i]);
    m_mirroring->setChecked(m_pageAdornment.shouldMirrorMargins());
    _updateMarginLabels();
    _reloadColumnTable();
    _updateTotalPlainTextExportWidthField();
    // Lowered before the page pop-up is rebuilt, which blocks its own signals and may go on to
    // load texts into the header and footer views.
    m_updating = false;
    _buildPageHeaderPageIdentifierPopUp();
}

void CVDocumentPageLayoutAccessoryView::_updateMarginLabels()
{
    // Mirroring changes what the two fields are called, not where their values live: the spine
    // margin is still stored as the left margin and the edge margin as the right one.
    const bool mirrored = m_pageAdornment.shouldMirrorMargins();
    m_marginFields[PageLeft]->setLabel(mirrored ? tr("Spine margin:") : tr("Left margin:"));
    m_marginFields[PageRight]->setLabel(mirrored ? tr("Edge margin:") : tr("Right margin:"));
}

// ---- Controls

void CVDocumentPageLayoutAccessoryView::takeValueFromControl(QObject *sender)
{
    // Single entry point for the controls: the sender's address picks the setting to store.
    // Branches that fall through end in a preview refresh; those that return early need none, or
    // do their own.
    if (m_updating)
        return;
    // The cast is unchecked, so this may be used only in the branches where the sender is one of
    // m_marginFields.
    auto fieldValue = [](QObject *field) { return float(static_cast<CVStepperTextField *>(field)->doubleValue()); };
    // Both colour settings are stored on a click on either box, so the box that was not clicked
    // has its shown state written too.
    if (sender == m_alternateRowColors || sender == m_otherBackgroundColors) {
        ext::setPrintAlternateRowColors(m_printInfo, m_alternateRowColors->isChecked());
        ext::setPrintOtherBackgroundColors(m_printInfo, m_otherBackgroundColors->isChecked());
        // Colours move no page break: the pages stay, drawn again.
        m_preview->updateDrawingOptionsFromPrintInfo(m_printInfo);
        return;
    } else if (sender == m_scaleToFit) {
        ext::setScaleDocumentToFitPageWidth(m_printInfo, m_scaleToFit->isChecked());
        m_scale->setEnabled(!m_scaleToFit->isChecked());
    } else if (sender == m_scale) {
        // Half a percent is the rounding margin of the display. A stored 0.874 is shown as 87 and
        // differs by 0.4, so leaving the field keeps it; 88 differs by 0.6 and is stored as 0.88.
        // Without the check, tabbing through the field would turn off fitting to the page width.
        if (std::abs(ext::scale(m_printInfo) * 100 - m_scale->value()) < 0.5)
            return;
        m_printInfo.setScalingFactor(float(m_scale->value()) / 100);
        // A scale the user sets is the one that prints: no fitting over it.
        ext::setScaleDocumentToFitPageWidth(m_printInfo, false);
        m_scaleToFit->setChecked(false);
    } else if (sender == m_notes || sender == m_noteMatrix) {
        const bool on = m_notes->isChecked();
        for (QAbstractButton *cell : m_noteMatrix->buttons())
            cell->setEnabled(on);
        if (on) {
            int tag = m_noteMatrix->checkedId();
            // checkedId() is -1 when no radio button is checked, which happens if the print info
            // said 2, no notes, when it was first shown. The tag then ends up as 0, as shown.
            if (tag < 0) {
                tag = 0;
                for (QAbstractButton *cell : m_noteMatrix->buttons())
                    if (cell->isChecked())
                        tag = m_noteMatrix->id(cell);
            }
            ext::setNoteExpansion(m_printInfo, unsigned(tag));
        } else {
            ext::setNoteExpansion(m_printInfo, 2);
        }
    } else if (sender == m_rowsExpanded) {
        // The value 1 is the one that _updateDisplay() shows as a checked box.
        ext::setItemExpansion(m_printInfo, m_rowsExpanded->isChecked() ? 1 : 0);
    } else if (sender == m_flattenIndentation) {
        ext::setFlattenRowIndentation(m_printInfo, m_flattenIndentation->isChecked());
    } else if (sender == m_marginFields[PageLeft]) {
        m_printInfo.setLeftMargin(fieldValue(sender));
    } else if (sender == m_marginFields[PageRight]) {
        m_printInfo.setRightMargin(fieldValue(sender));
    } else if (sender == m_marginFields[PageTop]) {
        m_printInfo.setTopMargin(fieldValue(sender));
    } else if (sender == m_marginFields[PageBottom]) {
        m_printInfo.setBottomMargin(fieldValue(sender));
    } else if (sender == m_marginFields[HeaderTop]) {
        m_pageAdornment.setHeaderTopMargin(fieldValue(sender));
    } else if (sender == m_marginFields[HeaderBottom]) {
        m_pageAdornment.setHeaderBottomMarginForPageIdentifier(fieldValue(sender), QString());
    } else if (sender == m_marginFields[FooterTop]) {
        m_pageAdornment.setFooterTopMarginForPageIdentifier(fieldValue(sender), QString());
    } else if (sender == m_marginFields[FooterBottom]) {
        m_pageAdornment.setFooterBottomMargin(fieldValue(sender));
    } else if (sender == m_insertPopUp) {
        insertVariableAtIndex(m_insertPopUp->currentIndex());
    } else if (sender == m_mirroring) {
        m_pageAdornment.setShouldMirrorMargins(m_mirroring->isChecked());
        _updateMarginLabels();
    }
    _refreshPreviewIfShown();
}

void CVDocumentPageLayoutAccessoryView::setPaperSize(const QSizeF &paper)
{
    // Written as a negated test so that a NaN size is rejected along with zero and negative ones.
    // An unchanged size returns too, which spares the preview a new layout.
    if (!(paper.width() > 0 && paper.height() > 0) || paper == m_printInfo.paperSize())
        return;
    m_printInfo.setPaperSize(paper);
    _refreshPreviewIfShown();
}

void CVDocumentPageLayoutAccessoryView::_refreshPreviewIfShown()
{
    // The preview sits in the General tab. While the other tab is in front nothing is done here,
    // and the tab's currentChanged handler brings the preview up to date later.
    if (m_tabView->currentWidget() && m_tabView->currentWidget()->isAncestorOf(m_preview))
        m_preview->updateFromPrintInfoPageAdornment(m_printInfo, m_pageAdornment);
}

// ---- Variables

void CVDocumentPageLayoutAccessoryView::_setupVariablePopUp()
{
    m_insertPopUp->clear();
    // The first item serves as the pop-up's title. It carries no identifier, so choosing it
    // inserts nothing. Without a document or variable manager it is the only item.
    m_insertPopUp->addItem(tr("Insert..."));
    if (CVVariableManager *manager = m_document ? m_document->variableManager() : nullptr) {
        for (CVVariable *variable : manager->allVariables()) {
            m_insertPopUp->addItem(variable->displayName());
            m_insertPopUp->setItemData(m_insertPopUp->count() - 1, variable->identifier(), IdentifierRole);
        }
    }
    _updateInsertPopUpEnabling();
}

CVTextView *CVDocumentPageLayoutAccessoryView::_editingTextView() const
{
    // The window's own focus widget is asked, not the application's: it is remembered while the
    // window is inactive, so the text view is still found then.
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    if (focus == m_headerTextView || focus == m_footerTextView)
        return static_cast<CVTextView *>(focus);
    return nullptr;
}

bool CVDocumentPageLayoutAccessoryView::isInsertVariableEnabled() const
{
    return _editingTextView() != nullptr;
}

void CVDocumentPageLayoutAccessoryView::_updateInsertPopUpEnabling()
{
    m_insertPopUp->setEnabled(isInsertVariableEnabled());
}

void CVDocumentPageLayoutAccessoryView::insertVariableAtIndex(int index)
{
    // The view and the identifier are read before the pop-up goes back to its title. The reset
    // comes before the checks, so the title returns even when nothing can be inserted.
    CVTextView *view = _editingTextView();
    const QString identifier = m_insertPopUp->itemData(index, IdentifierRole).toString();
    m_insertPopUp->setCurrentIndex(0);
    if (!view || identifier.isEmpty() || !m_document || !m_document->variableManager())
        return;
    CVVariable *variable = m_document->variableManager()->variableForIdentifier(identifier);
    if (!variable)
        return;
    // The attachment stands in the text as a character with the view's typing attributes, so it
    // takes the font and style that typed text would have at that place.
    auto attachment = CVVariableTextAttachment::create(variable->identifier(), m_document);
    const platform::AttributedString string =
        CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, view->typingAttributes());
    // A selection is replaced by the variable; with an empty one the variable goes in at the
    // insertion point.
    const platform::Range selection = view->selectedRange();
    // Text changed by code has to be announced like typing: ask first, change the storage, then
    // call didChangeText(). If the view refuses, nothing has been touched yet.
    if (!view->shouldChangeTextInRangeReplacementString(selection, string.string()))
        return;
    platform::TextStorage *text = view->textStorage();
    // The begin and end calls bracket the change, so that the storage reports it once, when it is
    // complete.
    text->beginEditing();
    text->replaceCharactersInRangeWithAttributedString(selection, string);
    text->endEditing();
    view->didChangeText();
}

// ---- Page kinds

QString CVDocumentPageLayoutAccessoryView::_pageIdentifier() const
{
    // Throws for -1, the state with no page kind chosen, and for the command tags. Callers have to
    // check the tag first, as _updatePageHeaderFooterTextViews() and _selectPageHeaderForPageTag()
    // do.
    switch (m_pageHeadersPageTag) {
    case AllPagesTag:
        return CVPageAdornment::MasterPagePageIdentifier;
    case FirstPageTag:
        return CVPageAdornment::FirstPagePageIdentifier;
    case OddPagesTag:
        return CVPageAdornment::OddPagesPageIdentifier;
    case EvenPagesTag:
        return CVPageAdornment::EvenPagesPageIdentifier;
    default:
        inconsistency(QStringLiteral("Unrecognized selected page headers page tag: %1").arg(m_pageHeadersPageTag));
    }
}

QString CVDocumentPageLayoutAccessoryView::_slotName() const
{
    switch (m_selectedPageHeaderTag) {
    case LeftSlot:
        return CVPageAdornment::LeftHeaderFooterName;
    case CenterSlot:
        return CVPageAdornment::CenterHeaderFooterName;
    case RightSlot:
        return CVPageAdornment::RightHeaderFooterName;
    default:
        inconsistency(QStringLiteral("Unrecognized selected page header tag: %1").arg(m_selectedPageHeaderTag));
    }
}

bool CVDocumentPageLayoutAccessoryView::validatePageMenuItem(int tag, QString *title) const
{
    // Fills in the title for a pop-up tag; an unknown tag gives false and leaves the title alone.
    // Odd pages stand for even ones too, since togglePageHeaderCustomization() switches both
    // together. The item for all pages is offered only while odd and even are combined, so any
    // custom page at that point is the first, hence "All Except First Page".
    const bool firstCustom = m_pageAdornment.customHeadersAndFootersAreActiveForPage(CVPageAdornment::FirstPagePageIdentifier);
    const bool oddCustom = m_pageAdornment.customHeadersAndFootersAreActiveForPage(CVPageAdornment::OddPagesPageIdentifier);
    switch (tag) {
    case AllPagesTag:
        *title = m_pageAdornment.customHeadersAndFootersAreActiveForAnyPages() ? tr("All Except First Page") : tr("All Pages");
        return true;
    case FirstPageTag:
        *title = tr("First Page");
        return true;
    case OddPagesTag:
        *title = tr("Odd Pages");
        return true;
    case EvenPagesTag:
        *title = tr("Even Pages");
        return true;
    case ToggleFirstPageTag:
        *title = firstCustom ? tr("Don't Customize First Page") : tr("Customize First Page");
        return true;
    case ToggleOddAndEvenPagesTag:
        *title = oddCustom ? tr("Combine Odd and Even Pages") : tr("Customize Odd and Even Pages");
        return true;
    default:
        return false;
    }
}

void CVDocumentPageLayoutAccessoryView::_buildPageHeaderPageIdentifierPopUp()
{
    const QSignalBlocker blocker(m_pagePopUp);
    m_pagePopUp->clear();
    auto add = [this](int tag) {
        QString title;
        validatePageMenuItem(tag, &title);
        m_pagePopUp->addItem(title);
        m_pagePopUp->setItemData(m_pagePopUp->count() - 1, tag, TagRole);
    };
    // With only the first page customised the list reads First Page, All Except First Page,
    // separator, then the two commands. With odd and even customised there is no item for all
    // pages, because Odd Pages and Even Pages take its place.
    const bool oddCustom = m_pageAdornment.customHeadersAndFootersAreActiveForPage(CVPageAdornment::OddPagesPageIdentifier);
    if (m_pageAdornment.customHeadersAndFootersAreActiveForAnyPages()) {
        if (m_pageAdornment.customHeadersAndFootersAreActiveForPage(CVPageAdornment::FirstPagePageIdentifier))
            add(FirstPageTag);
        if (oddCustom) {
            add(OddPagesTag);
            add(EvenPagesTag);
        }
    }
    if (!oddCustom)
        add(AllPagesTag);
    m_pagePopUp->insertSeparator(m_pagePopUp->count());
    add(ToggleFirstPageTag);
    add(ToggleOddAndEvenPagesTag);

    // Tags of zero or less are not looked for in earnest: -1 means no kind chosen, and the
    // commands have negative tags, so a match could land on a command.
    int index = m_pagePopUp->findData(m_pageHeadersPageTag, TagRole);
    if (index < 0 || m_pageHeadersPageTag <= 0)
        index = m_pagePopUp->findData(int(AllPagesTag), TagRole);
    // The item for all pages is missing when odd and even pages are customised; the first item in
    // the list is then always a page kind.
    if (index < 0)
        index = 0;
    m_pagePopUp->setCurrentIndex(index);
    const int tag = m_pagePopUp->itemData(index, TagRole).toInt();
    // A kind that is still the edited one must still be reloaded: the adornment may have changed.
    if (tag == m_pageHeadersPageTag) {
        // Reloaded directly, because _selectPageHeaderForPageTag() returns at once when the tag
        // does not change.
        _updatePageHeaderFooterTextViews();
        return;
    }
    selectPageHeaderPage(tag);
}

void CVDocumentPageLayoutAccessoryView::_selectPopUpItemWithTag(int tag)
{
    // Brings the pop-up in line with a tag without loading any text. The title is set again
    // because it depends on which pages are customised. A tag that is not in the list changes
    // nothing.
    const int index = m_pagePopUp->findData(tag, TagRole);
    if (index >= 0) {
        const QSignalBlocker blocker(m_pagePopUp);
        m_pagePopUp->setCurrentIndex(index);
        QString title;
        if (validatePageMenuItem(tag, &title))
            m_pagePopUp->setItemText(index, title);
    }
}

template <class F>
void CVDocumentPageLayoutAccessoryView::_withTextEditingEnded(F &&change)
{
    // Runs a change that swaps or copies header and footer texts. The focus first goes to the
    // panel, so that a text view being typed in finishes its editing against the old text, and
    // returns to the same view afterwards. If neither view had the focus, the change simply runs.
    CVTextView *editing = _editingTextView();
    if (editing)
        setFocus(Qt::OtherFocusReason);
    change();
    if (editing)
        editing->setFocus(Qt::OtherFocusReason);
}

void CVDocumentPageLayoutAccessoryView::selectPageHeaderPage(int tag)
{
    _selectPageHeaderForPageTag(tag);
}

void CVDocumentPageLayoutAccessoryView::_selectPageHeaderForPageTag(int tag)
{
    // Choosing the kind already being edited must not reload its text, which would put the
    // selection back to the start.
    if (tag == m_pageHeadersPageTag)
        return;
    _withTextEditingEnded([&] {
        // Set before the views are updated, since _pageIdentifier() reads it to find the texts.
        m_pageHeadersPageTag = tag;
        _selectPopUpItemWithTag(tag);
        _updatePageHeaderFooterTextViews();
    });
    // _pageIdentifier() throws for a tag outside this range. The test relies on the four page
    // kinds having consecutive values from AllPagesTag to EvenPagesTag.
    if (tag >= AllPagesTag && tag <= EvenPagesTag)
        m_preview->showFirstPageOfKind(_pageIdentifier());
}

void CVDocumentPageLayoutAccessoryView::selectPageHeaderAndFooterLocationAction(int tag)
{
    // There is no test for an unchanged slot here: clicking the slot already chosen loads its
    // texts again.
    _withTextEditingEnded([&] {
        m_selectedPageHeaderTag = tag;
        if (QAbstractButton *button = m_slotMatrix->button(tag))
            button->setChecked(true);
        _updatePageHeaderFooterTextViews();
    });
}

void CVDocumentPageLayoutAccessoryView::_updatePageHeaderFooterTextViews()
{
    // Before a page kind is chosen the tag is -1, and _pageIdentifier() would throw.
    if (m_pageHeadersPageTag <= 0)
        return;
    _updatePageHeaderFooterTextView(m_headerTextView, CVPageAdornment::HeadersIdentifier);
    _updatePageHeaderFooterTextView(m_footerTextView, CVPageAdornment::FootersIdentifier);
}

void CVDocumentPageLayoutAccessoryView::_updatePageHeaderFooterTextView(CVTextView *view, const QString &type)
{
    // Sent while the view still holds the old text, since the cells concerned belong to that text
    // and not to the one about to replace it.
    view->layoutManager()->notifyCellsOfRemoval();
    // The view is given the adornment's text storage to work on, and nothing here copies typed
    // text back from the view. If no storage comes back, the view keeps the text it had.
    CVTextStorage *text = m_pageAdornment.createdValueOfTypeAtLocationPageIdentifier(type, _slotName(), _pageIdentifier());
    if (!text)
        return;
    text->resolveVariableAttachments(0);
    view->replaceTextStorage(text);
    // The old selection belonged to another text and could lie beyond the end of a shorter one.
    view->setSelectedRange(platform::Range{0, 0});
}

void CVDocumentPageLayoutAccessoryView::_afterCustomizationChangeSelectTag(int tag)
{
    // With -1 the rebuild below cannot take the current kind for the one it settles on, so it goes
    // through a full selection.
    m_pageHeadersPageTag = -1; // the texts are reloaded whatever is chosen
    _buildPageHeaderPageIdentifierPopUp();
    // A tag of 0 asks for the first item. After the first page's headers are removed, that is Odd
    // Pages if odd and even are customised, otherwise All Pages. A tag that is not found gives -1,
    // which the next line also turns into the first item.
    const int index = tag > 0 ? m_pagePopUp->findData(tag, TagRole) : 0;
    const int chosen = m_pagePopUp->itemData(std::max(0, index), TagRole).toInt();
    // The rebuild has already settled on a kind of its own. After customising the first page, for
    // example, it picks All Except First Page, and this call moves on to First Page.
    selectPageHeaderPage(chosen);
}

void CVDocumentPageLayoutAccessoryView::togglePageHeaderCustomization(int tag)
{
    const QString &first = CVPageAdornment::FirstPagePageIdentifier;
    const QString &odd = CVPageAdornment::OddPagesPageIdentifier;
    const QString &even = CVPageAdornment::EvenPagesPageIdentifier;
    const QString &master = CVPageAdornment::MasterPagePageIdentifier;
    // Picking a command leaves the pop-up showing the command. This puts the edited page kind
    // back, for as long as the question is open and for good if it is cancelled.
    auto showCurrent = [this] { _selectPopUpItemWithTag(m_pageHeadersPageTag); };
    if (tag == ToggleFirstPageTag) {
        if (!m_pageAdornment.customHeadersAndFootersAreActiveForPage(first)) {
            _withTextEditingEnded([&] {
                // The first page starts out with the texts it showed until now. Page 1 is an odd
                // page, so these come from the odd pages if those are customised, otherwise from
                // the master.
                m_pageAdornment.setCustomHeadersAndFootersAreActiveForPage(true, first);
                m_pageAdornment.copyHeadersAndFootersForPageToPage(
                    m_pageAdornment.customHeadersAndFootersAreActiveForPage(odd) ? odd : master, first);
            });
            _afterCustomizationChangeSelectTag(FirstPageTag);
            return;
        }
        showCurrent();
        platform::Alert alert(tr("Remove Custom Headers and Footers?"),
                              tr("This will remove the custom headers and footers for the first page."), tr("Remove"),
                              tr("Cancel"));
        // The answer may come after the panel has been deleted. The QPointer is then null, and the
        // handler does nothing.
        QPointer<CVDocumentPageLayoutAccessoryView> self(this);
        alert.beginSheetModalForWindow(window(), [self, first](int answer) {
            if (!self || answer != platform::Alert::DefaultReturn)
                return;
            self->_withTextEditingEnded([&] { self->m_pageAdornment.setCustomHeadersAndFootersAreActiveForPage(false, first); });
            // 0 rather than a fixed kind: the first page has left the list, and what stands first
            // now depends on the odd and even pages.
            self->_afterCustomizationChangeSelectTag(0);
        });
        return;
    }
    if (tag == ToggleOddAndEvenPagesTag) {
        // Odd pages are tested for the pair. Both kinds are switched on here and off below in one
        // step, so they stay in the same state.
        if (!m_pageAdornment.customHeadersAndFootersAreActiveForPage(odd)) {
            _withTextEditingEnded([&] {
                // Odd and even pages both start as copies of the master, so the split alone
                // changes nothing on the printed pages.
                m_pageAdornment.setCustomHeadersAndFootersAreActiveForPage(true, odd);
                m_pageAdornment.copyHeadersAndFootersForPageToPage(master, odd);
                m_pageAdornment.setCustomHeadersAndFootersAreActiveForPage(true, even);
                m_pageAdornment.copyHeadersAndFootersForPageToPage(master, even);
            });
            _afterCustomizationChangeSelectTag(OddPagesTag);
            return;
        }
        showCurrent();
        platform::Alert alert(tr("Remove Custom Headers and Footers?"),
                              tr("This will cause the same headers and footers to be used on both odd and even pages. "
                                 "Which of the current headers and footers do you want to use?"),
                              tr("Keep Odd Headers"), tr("Cancel"), tr("Keep Even Headers"));
        QPointer<CVDocumentPageLayoutAccessoryView> self(this);
        alert.beginSheetModalForWindow(window(), [self, odd, even, master](int answer) {
            // The alternate answer is Cancel. Of the other two, the default keeps the odd texts
            // and the remaining button keeps the even ones.
            if (!self || answer == platform::Alert::AlternateReturn)
                return;
            self->_withTextEditingEnded([&] {
                // The chosen texts go to the master while their page kind is still active; only
                // then are both kinds switched off, leaving the master to serve odd and even
                // pages.
                self->m_pageAdornment.copyHeadersAndFootersForPageToPage(
                    answer == platform::Alert::DefaultReturn ? odd : even, master);
                self->m_pageAdornment.setCustomHeadersAndFootersAreActiveForPage(false, odd);
                self->m_pageAdornment.setCustomHeadersAndFootersAreActiveForPage(false, even);
            });
            self->_afterCustomizationChangeSelectTag(AllPagesTag);
        });
        return;
    }
    // Reached for a tag that is neither of the two commands.
    platform::beep();
}

// ---- Columns

void CVDocumentPageLayoutAccessoryView::_updatePrintableColumns()
{
    // The position in this list is the row in the table, which is how _columnTableItemChanged()
    // finds its column. The note column is left out, as notes have their own options.
    m_printableColumns.clear();
    CVOutline *outline = m_document ? m_document->outline() : nullptr;
    if (outline) {
        for (CVColumn *column : outline->columns())
            if (column != outline->noteColumn())
                m_printableColumns.append(column);
    }
    _reloadColumnTable();
}

bool CVDocumentPageLayoutAccessoryView::_columnIsSolePrintingColumn(CVColumn *column) const
{
    // True when this column is the last one that prints. With an empty list it is false for every
    // column, so no row is locked.
    return m_printingColumns.size() <= 1 && m_printingColumns.contains(column);
}

void CVDocumentPageLayoutAccessoryView::_reloadColumnTable()
{
    // Filling the cells would otherwise emit itemChanged and come back to
    // _columnTableItemChanged() as if the user had edited them.
    const QSignalBlocker blocker(m_columnTable);
    // Rows are added or dropped to fit; in the rows that remain, setItem() deletes the old items
    // and puts new ones in their place. Pointers to items do not survive this call.
    m_columnTable->setRowCount(int(m_printableColumns.size()));
    for (int row = 0; row < m_printableColumns.size(); ++row) {
        CVColumn *column = m_printableColumns[row];
        // The last printing column's checkbox and name are disabled so that it cannot be switched
        // off, which would leave nothing to print. Its width stays editable.
        const bool sole = _columnIsSolePrintingColumn(column);
        auto *prints = new QTableWidgetItem;
        // The arrow keys stop on the checkbox and the name (Space toggles the checkbox): they are
        // selectable, so the stop is drawn and a reader hears them focusable as well as focused.
        prints->setFlags(sole ? Qt::ItemIsUserCheckable
                              : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        prints->setCheckState(m_printingColumns.contains(column) ? Qt::Checked : Qt::Unchecked);
        // The hidden row numbers and the bare checkbox said nothing to a reader.
        prints->setData(Qt::AccessibleTextRole, tr("Print %1").arg(column->label()));
        m_columnTable->setVerticalHeaderItem(row, new QTableWidgetItem(column->label()));
        auto *name = new QTableWidgetItem(column->label());
        name->setFlags(sole ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *width = new QTableWidgetItem(QString::number(unsigned(ext::textExportWidthForColumn(m_printInfo, column))));
        width->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable);
        m_columnTable->setItem(row, 0, prints);
        m_columnTable->setItem(row, 1, name);
        m_columnTable->setItem(row, 2, width);
    }
}

// The table is reloaded through a queued call because a reload deletes the items, among them the
// one whose change is being reported. It is needed at one or two printing columns: going from two
// to one locks a row, going from one to two unlocks it. From three upwards no row is locked.
void CVDocumentPageLayoutAccessoryView::_columnTableItemChanged(QTableWidgetItem *item)
{
    const int row = item->row();
    if (row < 0 || row >= m_printableColumns.size())
        return;
    CVColumn *column = m_printableColumns[row];
    if (item->column() == 0) {
        if (item->checkState() == Qt::Checked) {
            ext::addToPrintingColumns(m_printInfo, column);
            // Guards against a second entry: a column listed twice would make the count wrong and
            // hide that it is the last one printing.
            if (!m_printingColumns.contains(column))
                m_printingColumns.append(column);
        } else {
            ext::removeFromPrintingColumns(m_printInfo, column);
            m_printingColumns.removeAll(column);
        }
        // The sole printing column's row is disabled, and enabled again with a second.
        if (m_printingColumns.size() <= 2)
            QMetaObject::invokeMethod(this, [this] { _reloadColumnTable(); }, Qt::QueuedConnection);
    } else if (item->column() == 2) {
        // Text that is not a number converts to 0, so "abc", "0" and "-5" all become 1, while "40"
        // stays 40. The corrected number is then shown in the cell.
        const int width = std::max(1, item->text().toInt());
        ext::setTextExportWidthForColumn(m_printInfo, float(width), column);
        // Without the blocker, setText() would emit itemChanged and call this method again from
        // within itself.
        const QSignalBlocker blocker(m_columnTable);
        item->setText(QString::number(width));
        _updateTotalPlainTextExportWidthField();
    }
}

void CVDocumentPageLayoutAccessoryView::_updateTotalPlainTextExportWidthField()
{
    // Adds up every row of the table, whether its column prints or not. Each width is cut to a
    // whole number before adding, as in the cells, so the total matches what is shown: 12.7 and
    // 8.6 give 12 + 8 = 20.
    unsigned total = 0;
    for (CVColumn *column : m_printableColumns)
        total += unsigned(ext::textExportWidthForColumn(m_printInfo, column));
    m_totalWidth->setText(QString::number(total));
}

// ---- Delegates and hover

unsigned CVDocumentPageLayoutAccessoryView::capabilities() const
{
    // The two flags stand for the two responder methods below, which keep the insert pop-up and
    // the ruler in step with the focus.
    return RespondsToDidBecomeFirstResponder | RespondsToDidResignFirstResponder;
}

void CVDocumentPageLayoutAccessoryView::textViewDidBecomeFirstResponder(platform::TextView *)
{
    // The pop-up can be used once a text view has the focus, and the ruler has to turn to that
    // view.
    _updateInsertPopUpEnabling();
    m_ruler->updateTarget();
}

void CVDocumentPageLayoutAccessoryView::textViewDidResignFirstResponder(platform::TextView *)
{
    // Opening the Insert pop-up's own list takes the focus for a moment:
    // disabling it then would shut the list it is opening. Where the focus
    // settles decides.
    QMetaObject::invokeMethod(this, [this] { _updateInsertPopUpEnabling(); }, Qt::QueuedConnection);
}

void CVDocumentPageLayoutAccessoryView::textDidEndEditing(platform::TextView *, platform::TextMovement)
{
    _updateInsertPopUpEnabling();
}

void CVDocumentPageLayoutAccessoryView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Being put into a dialog, or moved to another one, changes which window the mouse has to be
    // followed in.
    if (event->type() == QEvent::ParentChange)
        _trackWindowMouseMoves();
}

void CVDocumentPageLayoutAccessoryView::_trackWindowMouseMoves()
{
    QWidget *win = window();
    if (win == m_trackedWindow)
        return;
    // The filter comes off the old window first; otherwise its mouse moves would keep arriving
    // here.
    if (m_trackedWindow)
        m_trackedWindow->removeEventFilter(this);
    // A panel without a parent is its own window. It is then not tracked, so it never becomes an
    // event filter on itself.
    m_trackedWindow = win != this ? win : nullptr;
    if (m_trackedWindow) {
        // Without mouse tracking Qt sends move events only while a button is held, and hovering
        // would go unnoticed.
        m_trackedWindow->setMouseTracking(true);
        m_trackedWindow->installEventFilter(this);
    }
}

bool CVDocumentPageLayoutAccessoryView::eventFilter(QObject *watched, QEvent *event)
{
    // The attachment tags in the headers and footers hover as in a document window.
    if (watched == m_trackedWindow && event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        // The event's position is relative to the widget being watched, so that same window is
        // passed as the view it belongs to.
        CVHoverDriver::shared().updateHoverFromPointInView(m_trackedWindow, move->position());
    }
    // The move is only observed: the base class returns false, so the window still gets the event.
    return QWidget::eventFilter(watched, event);
}
