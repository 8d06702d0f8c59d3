#pragma once

#include "Editing/CVLayoutManagerDelegate.h"
#include "Editing/CVTextViewDelegate.h"
#include "Model/CVPageAdornment.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class CVColumn;
class CVDocumentInterface;
class CVDocumentPrintPreviewView;
class CVMeasureView;
class CVPrintingOutlineView;
class QSpinBox;
class CVStepperTextField;
class CVTextView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

// The document's own panel beside the page set-up dialog: the print options
// and margins kept in the print info (written the moment a control changes),
// and the headers and footers of each page kind, edited in a private copy of
// the outline's page adornment that writePrintInfo() stores into the outline.
class CVDocumentPageLayoutAccessoryView : public QWidget, public CVTextViewDelegate, public CVLayoutManagerDelegate {
    Q_OBJECT
public:
    // Page kinds of the page pop-up and slots of the slot buttons.
    enum PageTag { AllPagesTag = 1, FirstPageTag = 2, OddPagesTag = 3, EvenPagesTag = 4 };
    enum CustomizationTag { ToggleFirstPageTag = -2, ToggleOddAndEvenPagesTag = -3 };
    enum SlotTag { LeftSlot = 1, CenterSlot = 2, RightSlot = 3 };

    explicit CVDocumentPageLayoutAccessoryView(QWidget *parent = nullptr);
    ~CVDocumentPageLayoutAccessoryView() override;

    // ---- Set-up by the document
    void setDocument(CVDocumentInterface *document);
    CVDocumentInterface *document() const { return m_document; }
    // The print info the panel edits (the one the page set-up dialog took up).
    void setPageLayoutPrintInfo(const platform::PrintInfo &info) { m_printInfo = info; }
    const platform::PrintInfo &printInfo() const { return m_printInfo; }
    // The paper chosen beside the panel (turned by its orientation), shown
    // at once in the preview, before the dialog is confirmed.
    void setPaperSize(const QSizeF &paper);
    platform::PrintInfo &printInfo() { return m_printInfo; }
    // How the document writes its own settings (printing columns, widths) into a print info.
    void setDocumentPrintInfoWriter(std::function<void(platform::PrintInfo &)> writer) { m_writer = std::move(writer); }
    // How the document makes the printing view its preview draws pages with.
    void setPrintingViewFactory(
        std::function<std::unique_ptr<CVPrintingOutlineView>(const platform::PrintInfo &, const CVPageAdornment &)> factory);

    // The panel takes up its print info, and writes it back.
    void readPrintInfo();
    void writePrintInfo();

    // ---- Actions
    void selectPageHeaderPage(int tag);
    void togglePageHeaderCustomization(int tag);
    void selectPageHeaderAndFooterLocationAction(int tag);
    void takeValueFromControl(QObject *sender);
    void insertVariableAtIndex(int popUpIndex);

    // ---- Validation: the title a page pop-up item shows now; false when invalid.
    bool validatePageMenuItem(int tag, QString *title) const;
    bool isInsertVariableEnabled() const;

    // ---- State
    int pageHeadersPageTag() const { return m_pageHeadersPageTag; }
    int selectedPageHeaderTag() const { return m_selectedPageHeaderTag; }
    const CVPageAdornment &pageAdornment() const { return m_pageAdornment; }
    const QList<CVColumn *> &printableColumns() const { return m_printableColumns; }
    const QList<CVColumn *> &printingColumns() const { return m_printingColumns; }

    // ---- Controls (tests and the dialog around the panel reach them)
    QTabWidget *tabView() const { return m_tabView; }
    QCheckBox *printAlternateRowColorsCheckBox() const { return m_alternateRowColors; }
    QCheckBox *printOtherBackgroundColorsCheckBox() const { return m_otherBackgroundColors; }
    QCheckBox *scaleDocumentToFitPageWidthCheckBox() const { return m_scaleToFit; }
    QCheckBox *printRowsExpandedCheckBox() const { return m_rowsExpanded; }
    QCheckBox *flattenIndentationButton() const { return m_flattenIndentation; }
    QCheckBox *printNotesCheckBox() const { return m_notes; }
    // The print scale, in percent.
    QSpinBox *scaleField() const { return m_scale; }
    QButtonGroup *notePrintBehaviorMatrix() const { return m_noteMatrix; }
    CVStepperTextField *marginField(int which) const { return m_marginFields[which]; }
    QCheckBox *pageMarginsMirroringCheckbox() const { return m_mirroring; }
    QComboBox *pageHeaderPageIdentifierPopUp() const { return m_pagePopUp; }
    QButtonGroup *pageHeaderFooterSelectionMatrix() const { return m_slotMatrix; }
    QComboBox *pageHeaderFooterInsertVariablePopUp() const { return m_insertPopUp; }
    CVTextView *pageHeaderTextView() const { return m_headerTextView; }
    CVTextView *pageFooterTextView() const { return m_footerTextView; }
    // The ruler over the header or footer being edited.
    CVMeasureView *measureView() const { return m_ruler; }
    QTableWidget *columnTableView() const { return m_columnTable; }
    QLineEdit *totalPlainTextExportWidthField() const { return m_totalWidth; }
    CVDocumentPrintPreviewView *previewPrintView() const { return m_preview; }
    // The eight margin fields, top to bottom of the page.
    enum MarginField { HeaderTop, PageTop, HeaderBottom, PageLeft, PageRight, FooterTop, PageBottom, FooterBottom };

    // ---- Delegates
    void textViewDidBecomeFirstResponder(platform::TextView *view) override;
    void textViewDidResignFirstResponder(platform::TextView *view) override;
    void textDidEndEditing(platform::TextView *view, platform::TextMovement movement) override;
    unsigned capabilities() const override;
    int layoutManagerAttachmentCellStyleForCell(CVLayoutManager *, platform::TextAttachmentCell *) override { return 2; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _updateDisplay();
    void _updateMarginLabels();
    void _updateTotalPlainTextExportWidthField();
    void _updatePrintableColumns();
    void _reloadColumnTable();
    void _columnTableItemChanged(QTableWidgetItem *item);
    bool _columnIsSolePrintingColumn(CVColumn *column) const;
    void _setupVariablePopUp();
    void _buildPageHeaderPageIdentifierPopUp();
    void _selectPageHeaderForPageTag(int tag);
    void _selectPopUpItemWithTag(int tag);
    void _updatePageHeaderFooterTextViews();
    void _updatePageHeaderFooterTextView(CVTextView *view, const QString &type);
    void _afterCustomizationChangeSelectTag(int tag);
    void _refreshPreviewIfShown();
    void _updateInsertPopUpEnabling();
    void _trackWindowMouseMoves();
    QString _pageIdentifier() const;
    QString _slotName() const;
    CVTextView *_editingTextView() const;
    // Ends typing in a header or footer, then gives the focus back afterwards.
    template <class F>
    void _withTextEditingEnded(F &&change);

    CVDocumentInterface *m_document = nullptr; // not owned
    QList<CVColumn *> m_printableColumns;
    QList<CVColumn *> m_printingColumns;
    platform::PrintInfo m_printInfo;
    std::function<void(platform::PrintInfo &)> m_writer;
    int m_pageHeadersPageTag = -1;
    int m_selectedPageHeaderTag = CenterSlot;
    CVPageAdornment m_pageAdornment;

    QTabWidget *m_tabView = nullptr;
    QCheckBox *m_alternateRowColors = nullptr;
    QCheckBox *m_otherBackgroundColors = nullptr;
    QCheckBox *m_scaleToFit = nullptr;
    QCheckBox *m_rowsExpanded = nullptr;
    QCheckBox *m_flattenIndentation = nullptr;
    QCheckBox *m_notes = nullptr;
    QSpinBox *m_scale = nullptr;
    QButtonGroup *m_noteMatrix = nullptr;
    CVDocumentPrintPreviewView *m_preview = nullptr;
    CVStepperTextField *m_marginFields[8] = {};
    QCheckBox *m_mirroring = nullptr;
    QComboBox *m_pagePopUp = nullptr;
    QButtonGroup *m_slotMatrix = nullptr;
    QComboBox *m_insertPopUp = nullptr;
    CVTextView *m_headerTextView = nullptr;
    CVTextView *m_footerTextView = nullptr;
    CVMeasureView *m_ruler = nullptr;
    QTableWidget *m_columnTable = nullptr;
    QLineEdit *m_totalWidth = nullptr;
    QWidget *m_trackedWindow = nullptr;
    bool m_updating = false;
};
