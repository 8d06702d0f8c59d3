// CVDocument's page variables and print set-up: the model's columns are the
// one record of which columns print and how wide they export.

#include "Application/CVDocument.h"
#include "Application/CVDocumentWindowDelegate.h"
#include "Application/CVPrintPreviewPages.h"
#include "Application/CVNibLoader.h"
#include "Editing/CVStepperTextField.h"
#include "Interface/CVWindowController.h"
#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPanelAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPreviewView.h"
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Interface/Printing/CVPrintProgressPanel.h"
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVLengthFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableIdentifiers.h"
#include "Model/CVVariableManager.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/LockedFolder.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPageRanges>
#include <QPointer>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QCache>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPicture>
#include <QStyleOptionGraphicsItem>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using platform::Ref;

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("CVDocument", text);
}
} // namespace

CVVariableDomain *CVDocument::variableDomain() const
{
    if (!m_variableDomain) {
        m_variableDomain = platform::make<CVVariableDomain>();
        const std::pair<const QString *, const char *> variables[] = {
            {&CVPageNumberVariableIdentifier, "Page Number"},
            {&CVPageCountVariableIdentifier, "Page Count"},
            {&CVDocumentFilenameVariableIdentifier, "Document Name"},
            {&CVDocumentTitleVariableIdentifier, "Document Title"},
            {&CVSectionTitleVariableIdentifier, "Section Title"},
            {&CVPrintJobTimestampVariableIdentifier, "Print Time"},
            {&CVDocumentTimestampVariableIdentifier, "Last Modification Time"},
        };
        // One formatter for both times, fixed when the domain is made: a
        // later change of the user's formats leaves printed pages alike.
        const platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        QString timeFormat = defaults.stringForKey(QStringLiteral("NSTimeFormatString"));
        if (timeFormat.isEmpty())
            timeFormat = QStringLiteral("%H:%M:%S");
        const auto timeFormatter = CVDateFormatter::plainFormatterWithDateFormat(
            QStringLiteral("%1 %2").arg(CVDateFormatter::userShortDateFormat(), timeFormat), false);
        for (const auto &[identifier, name] : variables) {
            const bool isTime = identifier == &CVPrintJobTimestampVariableIdentifier ||
                                identifier == &CVDocumentTimestampVariableIdentifier;
            m_variableDomain->registerVariableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
                *identifier, tr(name), QVariant(), QString(), isTime ? timeFormatter.get() : nullptr);
        }
    }
    return m_variableDomain.get();
}

CVVariableManager *CVDocument::variableManager() const
{
    if (!m_variableManager) {
        m_variableManager = platform::make<CVVariableManager>();
        m_variableManager->addVariableDomain(variableDomain());
    }
    return m_variableManager.get();
}

void CVDocument::_resetDocumentVariables()
{
    CVVariableDomain *domain = variableDomain();
    domain->takeValueForIdentifier(displayName(), CVDocumentFilenameVariableIdentifier);
    if (!m_outline)
        return;
    CVTextStorage *title = m_outline->outlineTitle();
    auto titleCopy = platform::make<CVTextStorage>(title->attributedString(), title->baseStyle(), title->attributeMap());
    titleCopy->resolveVariableAttachments(1);
    // Rich values reach variables as cell values; a bare text showed nothing.
    domain->takeValueForIdentifier(QVariant::fromValue(CVObjectValue(titleCopy)), CVDocumentTitleVariableIdentifier);
    CVItem *hoisted = m_outline->hoistedRootItem();
    if (hoisted && hoisted != m_outline->rootItem()) {
        Ref<VSStyledTextStorage> topic = hoisted->attributedStringValueForOutlineColumn();
        auto section = platform::make<CVTextStorage>(topic ? topic->attributedString() : platform::AttributedString(),
                                                     m_outline->baseStyle(), topic ? topic->attributeMap() : nullptr);
        section->resolveVariableAttachments(1);
        domain->takeValueForIdentifier(QVariant::fromValue(CVObjectValue(section)), CVSectionTitleVariableIdentifier);
    } else {
        domain->takeValueForIdentifier(QVariant::fromValue(CVObjectValue(titleCopy)), CVSectionTitleVariableIdentifier);
    }
}

void CVDocument::_resetVariablesForNewPrintJob()
{
    _resetDocumentVariables();
    CVVariableDomain *domain = variableDomain();
    domain->takeValueForIdentifier(1, CVPageNumberVariableIdentifier);
    domain->takeValueForIdentifier(1, CVPageCountVariableIdentifier);
    domain->takeValueForIdentifier(QDateTime::currentDateTime(), CVPrintJobTimestampVariableIdentifier);
    const QString name = fileName();
    domain->takeValueForIdentifier(name.isEmpty() ? QVariant() : QVariant(QFileInfo(QFileInfo(name).canonicalFilePath()).lastModified()),
                                   CVDocumentTimestampVariableIdentifier);
}

void CVDocument::setPrintInfo(const platform::PrintInfo &original)
{
    platform::PrintInfo info = original;
    platform::UndoManager *um = undoManager();
    const bool readOnly = m_outline && !m_outline->isEditable();
    if (readOnly)
        um->disableUndoRegistration();
    try {
        if (um->isUndoRegistrationEnabled() && m_outline && !m_initializing) {
            const QList<CVColumn *> printing = ext::printingColumns(info);
            const QList<CVColumn *> columns = m_outline->columns();
            for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
                CVColumn *column = *it;
                column->setPrints(printing.contains(column));
                if (column != m_outline->noteColumn())
                    column->setPlainTextExportWidth(int(ext::textExportWidthForColumn(info, column)));
            }
        }
        // The model keeps these; the info must not hold on to columns.
        ext::setPrintingColumns(info, {});
        ext::clearTextExportWidthsForAllColumns(info);
        platform::Document::setPrintInfo(info);
        if (m_delegate)
            m_delegate->repositionColumns();
    } catch (...) {
        if (readOnly)
            um->enableUndoRegistration();
        throw;
    }
    if (readOnly)
        um->enableUndoRegistration();
}

void CVDocument::writePrintInfo(platform::PrintInfo &info) const
{
    ext::setPageHeaderPrintBehavior(info, 0);
    if (!m_outline)
        return;
    QList<CVColumn *> printing;
    const QList<CVColumn *> columns = m_outline->columns();
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        CVColumn *column = *it;
        if (column == m_outline->noteColumn())
            continue;
        if (column->prints())
            printing << column;
        ext::setTextExportWidthForColumn(info, float(column->plainTextExportWidth()), column);
    }
    ext::setPrintingColumns(info, printing);
    const int mode = m_outline->editorState()->columnHeaderDisplayMode();
    int behavior = 1;
    if (mode == 0)
        behavior = 0;
    else if (mode == 2)
        behavior = printing.size() < 2 ? 0 : 1; // one column needs no title
    ext::setColumnHeaderPrintBehavior(info, behavior);
}

namespace {
CVDocument::PrintPreviewRunner &previewRunner()
{
    static CVDocument::PrintPreviewRunner runner;
    return runner;
}

// The document window's controller; one is made (its window loaded, not
// shown) for a document printed without a window.
CVWindowController *printingWindowController(CVDocument *document)
{
    const auto find = [document]() -> CVWindowController * {
        for (const auto &controller : document->windowControllers())
            if (auto *ours = dynamic_cast<CVWindowController *>(controller.get()))
                return ours;
        return nullptr;
    };
    CVWindowController *controller = find();
    if (!controller) {
        document->makeWindowControllers();
        controller = find();
        // Laid out as if opened, never on screen: the outline column takes
        // the width it would have in a window, as it prints from there.
        if (controller) {
            QMainWindow *window = controller->window();
            window->setAttribute(Qt::WA_DontShowOnScreen);
            window->show();
            controller->outlineView()->layoutCellsIfNecessary();
        }
    }
    if (controller && !controller->isWindowLoaded())
        controller->window();
    return controller;
}

// The print info's paper (its size already turned by the orientation) as a
// page layout, with its margins or none.
QPageLayout pageLayoutForPrintInfo(const platform::PrintInfo &info, bool withMargins)
{
    QSizeF paper = info.paperSize();
    if (!(paper.width() > 0 && paper.height() > 0))
        paper = QSizeF(612, 792);
    const bool landscape = paper.width() > paper.height();
    const QSizeF portrait = landscape ? paper.transposed() : paper;
    const QMarginsF margins = withMargins ? QMarginsF(info.leftMargin(), info.topMargin(), info.rightMargin(), info.bottomMargin())
                                          : QMarginsF(0, 0, 0, 0);
    return QPageLayout(QPageSize(portrait, QPageSize::Point), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       margins, QPageLayout::Point);
}

// The paper the page set-up dialog shows now, in points and turned by the
// orientation chosen there; empty when the dialog has no such controls.
QSizeF chosenPaperInDialog(QDialog *dialog)
{
    auto *width = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"));
    auto *height = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"));
    auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unitCombo"));
    auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape"));
    if (!width || !height || !units || !landscape || !units->currentData().canConvert<QPageLayout::Unit>())
        return QSizeF();
    const auto unit = units->currentData().value<QPageLayout::Unit>();
    const QSizeF size(width->value(), height->value());
    QSizeF points = QPageSize(size, QPageSize::Unit(unit)).size(QPageSize::Point);
    if (points.isEmpty())
        return QSizeF();
    const bool wide = points.width() > points.height();
    if (wide != landscape->isChecked())
        points.transpose();
    return points;
}

// The dialog's own paper width and height go in points and out of sight;
// in their place fields of the user's unit, the one the margins beside them
// show, edit them. The dialog's unit choice goes too: the unit is the user's
// preference, and the dialog has no centimetres.
// Some of the dialog's own labels name no field, so a screen reader said
// only a field's value ("1 (1x1)"): each labels the field to its right.
void pairLabelsWithTheirFields(QDialog &dialog)
{
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->buddy() || label->text().isEmpty() || !label->parentWidget())
            continue;
        auto *grid = qobject_cast<QGridLayout *>(label->parentWidget()->layout());
        const int index = grid ? grid->indexOf(label) : -1;
        if (index < 0)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        QLayoutItem *next = grid->itemAtPosition(row, column + columns);
        QWidget *field = next ? next->widget() : nullptr;
        if (qobject_cast<QComboBox *>(field) || qobject_cast<QLineEdit *>(field) || qobject_cast<QAbstractSpinBox *>(field))
            label->setBuddy(field);
    }
}

// The preview's zoom and page fields are Qt's, named by nothing a screen
// reader can say; the window shows what they are by their place.
void nameThePreviewsFields(QDialog &dialog)
{
    for (QToolBar *bar : dialog.findChildren<QToolBar *>()) {
        bar->setAccessibleName(tr("Preview"));
        for (QComboBox *combo : bar->findChildren<QComboBox *>()) {
            // A reader gives a pop-up its value for a name; what it is for
            // comes with the tip, as for the buttons beside it.
            combo->setToolTip(tr("Zoom"));
            if (combo->lineEdit())
                combo->lineEdit()->setAccessibleName(tr("Zoom"));
        }
        for (QLineEdit *field : bar->findChildren<QLineEdit *>())
            if (field->accessibleName().isEmpty() && !qobject_cast<QComboBox *>(field->parentWidget()))
                field->setAccessibleName(tr("Page"));
    }
    // The pages are a Tab stop, which read nameless.
    if (auto *preview = dialog.findChild<QPrintPreviewWidget *>()) {
        if (auto *pages = preview->findChild<QGraphicsView *>())
            pages->setAccessibleName(tr("Print preview"));
    }
}

// The page size's warning sign stands empty beside the sizes until a printer finds a conflict;
// empty, a screen reader read it by its group's title ("Paper"), though nothing is drawn there.
// It is hidden while it shows nothing, its place kept; a sign or words given it show it again.
void hideEmptyLabels(QDialog &dialog)
{
    const auto drawsNothing = [](QLabel *label) {
        return label->text().isEmpty() && label->pixmap().isNull() && !label->movie();
    };
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!drawsNothing(label) || label->isHidden() || !label->parentWidget())
            continue;
        QSizePolicy keepPlace = label->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        label->setSizePolicy(keepPlace);
        label->hide();
        // A new sign asks its group for a new layout, hidden or not, as its place is kept.
        struct ContentFilter : QObject {
            QPointer<QLabel> label;
            std::function<bool(QLabel *)> empty;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::LayoutRequest && label && label->isHidden() && !empty(label))
                    label->show();
                return false;
            }
        };
        auto *filter = new ContentFilter;
        filter->setParent(label);
        filter->label = label;
        filter->empty = drawsNothing;
        label->parentWidget()->installEventFilter(filter);
    }
}

void showPaperInUsersUnit(QDialog &dialog)
{
    for (QComboBox *units : dialog.findChildren<QComboBox *>()) {
        const int index = units->findData(QVariant::fromValue(QPageLayout::Point));
        if (index < 0 || units->findData(QVariant::fromValue(QPageLayout::Cicero)) < 0)
            continue;
        units->setCurrentIndex(index);
        // The dialog converts its sizes only on a user's choice, which a
        // set index is not.
        emit units->activated(index);
        units->hide();
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->buddy() == units)
                label->hide();
    }
    for (const char *name : {"pageWidth", "pageHeight"}) {
        auto *points = dialog.findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
        if (!points || !points->parentWidget() || !points->parentWidget()->layout())
            continue;
        auto *field = new CVStepperTextField;
        field->setObjectName(QString::fromLatin1(name) + QStringLiteral("Field"));
        field->setFormatter(CVLengthFormatter::sharedLengthFormatter());
        field->setAccessibleName(points->accessibleName());
        if (!points->parentWidget()->layout()->replaceWidget(points, field)) {
            delete field;
            continue;
        }
        points->hide();
        // The label names the field that shows, for a reader too.
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->buddy() == points)
                label->setBuddy(field);
        const auto follow = [points, field] {
            field->setDoubleValue(points->value());
            field->setEnabled(points->isEnabled());
        };
        follow();
        QObject::connect(points, &QDoubleSpinBox::valueChanged, field, follow);
        // A named paper greys the sizes; a custom one lets them be typed.
        struct EnabledFilter : QObject {
            std::function<void()> changed;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::EnabledChange)
                    changed();
                return false;
            }
        };
        auto *filter = new EnabledFilter;
        filter->setParent(field);
        filter->changed = follow;
        points->installEventFilter(filter);
        QObject::connect(field, &QLineEdit::editingFinished, points, [points, field] {
            const double value = field->doubleValue();
            if (value > 0 && std::abs(value - points->value()) > 0.005)
                points->setValue(value);
            else
                field->setDoubleValue(points->value());
        });
    }
}

// The preview's pages as the screen shows them, drawn when a page first
// comes into sight at a size and kept for it: Qt's preview replays recorded
// pages and records them all again for any page it lacks, so scrolling or
// zooming drew pages over again (and showed them blank until it had).
struct PreviewPages {
    struct Drawing {
        QTransform scale;
        QImage image;
    };
    CVPrintingOutlineView *view = nullptr; // not owned
    double pointsToItem = 1;
    // Some 50 sheets filling a screen; the least lately shown go first.
    QCache<int, Drawing> drawings{256 * 1024};
    static inline CVPrintPreviewPageObserver drawnHook;

    void forget() { drawings.clear(); }
    // A page is drawn once it is laid out; until then it shows blank paper.
    bool canDraw(int page) const { return view && page >= 1 && page <= view->pageCount(); }
};

class PreviewPageItem : public QGraphicsItem {
public:
    PreviewPageItem(PreviewPages *pages, int page, QSizeF paper, QGraphicsItem *parent)
        : QGraphicsItem(parent), m_pages(pages), m_page(page), m_paper(QPointF(), paper)
    {
    }
    static constexpr int Type = UserType + 0x7e1;
    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_paper; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (!m_pages->canDraw(m_page))
            return;
        // The viewport's own pixels (the window's offset lies beyond the world
        // transform, and comes again with any drawing).
        const QTransform device = painter->worldTransform();
        // Drawn in device pixels, as the screen shows it at this size: no
        // second scaling blurs it.
        const QTransform scale(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
        const QRectF onDevice = device.mapRect(m_paper);
        const QPoint origin(int(std::floor(onDevice.left())), int(std::floor(onDevice.top())));
        PreviewPages::Drawing *drawing = m_pages->drawings.object(m_page);
        if (!drawing || drawing->scale != scale) {
            const QSize size(int(std::ceil(onDevice.right())) - origin.x(), int(std::ceil(onDevice.bottom())) - origin.y());
            if (size.isEmpty())
                return;
            auto made = std::make_unique<PreviewPages::Drawing>();
            made->scale = scale;
            made->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            made->image.fill(Qt::white);
            // Recorded as on paper (the handles, images and text a printer
            // gets), then played at this size, as Qt's preview does.
            QPicture page;
            QPainter recording(&page);
            const double paperScale = page.logicalDpiX() / 72.0;
            recording.scale(paperScale, paperScale);
            m_pages->view->drawPage(&recording, m_page);
            recording.end();
            QPainter onImage(&made->image);
            onImage.setRenderHints(painter->renderHints());
            onImage.translate(onDevice.left() - origin.x(), onDevice.top() - origin.y());
            onImage.setTransform(scale, true);
            const double toItem = m_pages->pointsToItem / paperScale;
            onImage.scale(toItem, toItem);
            onImage.drawPicture(0, 0, page);
            onImage.end();
            if (PreviewPages::drawnHook)
                PreviewPages::drawnHook(m_page);
            const qsizetype kilobytes = std::max<qsizetype>(1, made->image.sizeInBytes() / 1024);
            if (kilobytes > m_pages->drawings.maxCost()) {
                paintImage(painter, origin, made->image);
                return;
            }
            drawing = made.get();
            m_pages->drawings.insert(m_page, made.release(), kilobytes);
        }
        paintImage(painter, origin, drawing->image);
    }

private:
    static void paintImage(QPainter *painter, QPoint origin, const QImage &image)
    {
        painter->save();
        painter->resetTransform();
        painter->drawImage(origin, image);
        painter->restore();
    }
    PreviewPages *m_pages;
    int m_page;
    QRectF m_paper;
};

// The printer's page is the whole paper; the printing view places
// everything itself, margins included.
void setUpPrinterForPrintInfo(QPrinter &printer, const platform::PrintInfo &info)
{
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutForPrintInfo(info, false));
}

// The pages the print dialog asked for, in the order they go on paper: the
// range or the current page chosen, the printer's page order, and the copies
// when the printer cannot make them itself (collated: whole sets in turn).
std::vector<int> pagesAskedOfPrinter(const QPrinter &printer, int count, int currentPage)
{
    std::vector<int> pages;
    const auto add = [&](int page) {
        if (page >= 1 && page <= count)
            pages.push_back(page);
    };
    switch (printer.printRange()) {
    case QPrinter::PageRange: {
        const QPageRanges ranges = printer.pageRanges();
        if (!ranges.isEmpty()) {
            for (const QPageRanges::Range &range : ranges.toRangeList())
                for (int page = range.from; page <= std::min(range.to, count); ++page)
                    add(page);
        } else {
            const int to = printer.toPage() > 0 ? printer.toPage() : count;
            for (int page = std::max(1, printer.fromPage()); page <= std::min(to, count); ++page)
                add(page);
        }
        break;
    }
    case QPrinter::CurrentPage:
        add(std::clamp(currentPage, 1, std::max(1, count)));
        break;
    default:
        for (int page = 1; page <= count; ++page)
            add(page);
        break;
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    if (copies == 1)
        return pages;
    std::vector<int> all;
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            all.insert(all.end(), pages.begin(), pages.end());
    } else {
        for (int page : pages)
            all.insert(all.end(), size_t(copies), page);
    }
    return all;
}
} // namespace

CVDocument::PrinterSelector &printerSelector()
{
    static CVDocument::PrinterSelector selector;
    return selector;
}

CVDocument::PrintPreviewRunner &pageLayoutRunner()
{
    static CVDocument::PrintPreviewRunner runner;
    return runner;
}

void CVDocument::setPrinterSelector(PrinterSelector selector)
{
    printerSelector() = std::move(selector);
}

bool CVDocument::selectSystemPrinter(QPrinter &printer, const QString &name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    return printer.isValid();
}

void CVDocument::setPageLayoutRunner(PrintPreviewRunner runner)
{
    pageLayoutRunner() = std::move(runner);
}

void CVDocument::setPrintPreviewRunner(PrintPreviewRunner runner)
{
    previewRunner() = std::move(runner);
}

void CVSetPrintPreviewPageObserver(CVPrintPreviewPageObserver observer)
{
    PreviewPages::drawnHook = std::move(observer);
}

bool CVDocument::_resetVariablesForPrintingView()
{
    _resetVariablesForNewPrintJob();
    return isDocumentEdited() || !variableDomain()->valueForIdentifier(CVDocumentTimestampVariableIdentifier).isValid();
}

std::unique_ptr<CVPrintingOutlineView> CVDocument::createPrintingOutlineView(const platform::PrintInfo *given,
                                                                             const CVPageAdornment *adornment,
                                                                             QSizeF *pageSize)
{
    if (!m_outline)
        return nullptr;
    platform::PrintInfo info = given ? *given : printInfo();
    if (!given)
        writePrintInfo(info);
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    info.setHorizontalPagination(platform::PrintInfo::AutoPagination);
    info.setVerticalPagination(platform::PrintInfo::AutoPagination);
    CVWindowController *controller = printingWindowController(this);
    if (!controller || !controller->outlineView()) {
        platform::log(QStringLiteral("Printing: %1 has no outline view to print").arg(displayName()));
        return nullptr;
    }
    auto view = std::make_unique<CVPrintingOutlineView>(QRectF(), controller->outlineView(), info,
                                                        adornment ? *adornment : m_outline->pageAdornment());
    controller->configureViewWithColumns(view.get(), ext::printingColumns(info));
    controller->configureViewWithDocumentProperties(view.get());
    view->setShouldDrawNotesInline(true);
    // Rows measured for one view hold for another made with no edit between
    // (columns and display settings the views compare themselves): the
    // preview keeps them across new paper.
    view->setRowSourceStamp(undoManager()->stateSerial() + 1);
    if (pageSize)
        *pageSize = info.imageablePageSize();
    return view;
}

bool CVDocument::printShowingPrintPanel(bool showPanels, const QString &pdfPath, const QString &printerName,
                                        QString *failure)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty()) {
        const bool found = printerSelector() ? printerSelector()(printer, printerName) : selectSystemPrinter(printer, printerName);
        if (!found) {
            if (failure)
                *failure = tr("There is no printer named \u201c%1\u201d.").arg(printerName);
            return false;
        }
    }
    // A window made only to print goes again afterwards: left behind, it
    // would outlive the document's own parts when the document is freed.
    struct MadeForPrinting {
        CVDocument *document;
        bool hadWindow;
        ~MadeForPrinting()
        {
            if (hadWindow)
                return;
            const auto controllers = document->windowControllers();
            for (const auto &controller : controllers) {
                platform::Ref<platform::WindowController> keep = controller;
                document->removeWindowController(keep.get());
                if (keep->isWindowLoaded())
                    keep->close();
            }
        }
    } madeForPrinting{this, !windowControllers().empty()};
    platform::PrintInfo info = printInfo();
    writePrintInfo(info);
    const bool usePrintTime = _resetVariablesForPrintingView();
    QPointer<QPrintPreviewWidget> shownPreview;
    // The last pages asked for lay wholly past the end: nothing went to paper.
    int pagesInDocument = 0;
    bool nothingInRange = false;
    const auto printOn = [&, this, usePrintTime](QPrinter *printer, platform::PrintInfo options) {
        // The paper is the printer's, as its dialog left it.
        const QSizeF paper = printer->pageLayout().fullRect(QPageLayout::Point).size();
        if (paper.width() > 0 && paper.height() > 0)
            options.setPaperSize(paper);
        std::unique_ptr<CVPrintingOutlineView> view = createPrintingOutlineView(&options);
        if (!view)
            return false;
        view->setShouldUsePrintTimeForDocumentTimestamp(usePrintTime);
        int first = 1, count = 0;
        view->knowsPageRange(&first, &count);
        const std::vector<int> pages = pagesAskedOfPrinter(*printer, count, shownPreview ? shownPreview->currentPage() : 1);
        pagesInDocument = count;
        nothingInRange = count > 0 && pages.empty();
        if (nothingInRange)
            return false;
        // From the print dialog, the pages are drawn under a panel whose
        // Cancel stops them; what was drawn is dropped (the printer told to
        // abort the job, a PDF's scratch file never put in place).
        std::unique_ptr<CVPrintProgressPanel> progress;
        CVPrintingOutlineView::PageDrawn afterPage;
        if (showPanels) {
            QWidget *over = QApplication::activeModalWidget();
            progress = std::make_unique<CVPrintProgressPanel>(displayNameSansFilenameExtension(), int(pages.size()),
                                                              over ? over : sheetWindow());
            afterPage = [&progress, printer](int drawn, int) {
                if (progress->pageDrawn(drawn))
                    return true;
                printer->abort();
                return false;
            };
        }
        // A PDF is drawn into a file of our own and put in place whole: a
        // print stopped between pages (a signal ends Corvel there) leaves the
        // file it was to replace as it was. A preview draws no file.
        const QString target = printer->outputFormat() == QPrinter::PdfFormat && printer->paintEngine()
                                       && printer->paintEngine()->type() == QPaintEngine::Pdf
                                   ? printer->outputFileName()
                                   : QString();
        const QString scratchFolder = target.isEmpty() ? QString() : platform::LockedFolder::makePrivateTemporaryFolder();
        if (scratchFolder.isEmpty())
            return view->printPagesToDevice(printer, pages, afterPage);
        const QString scratch = scratchFolder + QStringLiteral("/print.pdf");
        printer->setOutputFileName(scratch);
        bool drawn = view->printPagesToDevice(printer, pages, afterPage);
        printer->setOutputFileName(target);
        if (drawn) {
            QFile file(scratch);
            QString error;
            drawn = file.open(QIODevice::ReadOnly) && platform::SaveFile::writeFile(target, file.readAll(), &error);
            if (!drawn) {
                const QString message = tr("The PDF could not be written to \u201c%1\u201d. %2").arg(target, error);
                if (failure)
                    *failure = message;
                if (showPanels)
                    platform::Alert(tr("Nothing was printed"), message, tr("OK")).runModal(sheetWindow());
            }
        }
        QDir(scratchFolder).removeRecursively();
        return drawn;
    };

    printer.setDocName(displayNameSansFilenameExtension());
    setUpPrinterForPrintInfo(printer, info);
    if (!pdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
    }
    bool printed = false;
    if (!showPanels) {
        printed = printOn(&printer, info);
    } else {
        QPrintPreviewDialog dialog(&printer, sheetWindow());
        dialog.setWindowTitle(tr("Print \u201c%1\u201d").arg(displayNameSansFilenameExtension()));
        auto *accessory = new CVDocumentPrintPanelAccessoryView(&dialog);
        CVWindowController *controller = printingWindowController(this);
        accessory->configureWithPrintInfoPageAdornmentOriginalOutlineView(info, m_outline ? m_outline->pageAdornment()
                                                                                          : CVPageAdornment(),
                                                                          controller ? controller->outlineView() : nullptr);
        QPrintPreviewWidget *preview = dialog.findChild<QPrintPreviewWidget *>();
        shownPreview = preview;
        nameThePreviewsFields(dialog);
        // The options stand beside the pages.
        if (auto *box = qobject_cast<QBoxLayout *>(dialog.layout()); box && preview) {
            const int index = box->indexOf(preview);
            box->removeWidget(preview);
            auto *row = new QHBoxLayout;
            row->addWidget(preview, 1);
            row->addWidget(accessory, 0);
            box->insertLayout(index, row, 1);
        }
        // The preview records every page before it shows one: a long outline
        // would hold the window until all were drawn. Ours lays pages out as
        // far as the pages in sight and records them all blank; each page is
        // drawn as it comes into sight (PreviewPageItem). While idle, pages are
        // laid out only some way past the farthest in sight (laying out all of
        // 100,000 rows kept the processor busy for seconds after the preview
        // showed); the last page lays out the rest. The preview records again
        // only for new pages.
        std::unique_ptr<CVPrintingOutlineView> pagesView;
        QSizeF pagesPaper;
        bool pagesStale = true;
        PreviewPages shownPages;
        int recordedCount = 0;
        // Some tenths of a second of layout: paging on stays instant.
        constexpr int PagesLaidOutAhead = 50;
        int layOutThrough = 0;
        bool toLastPage = false;
        QPointer<QAction> lastPageAction;
        QTimer layingOut;
        layingOut.setInterval(0);
        QTimer redrawing;
        redrawing.setSingleShot(true);
        redrawing.setInterval(0);
        QObject::connect(&redrawing, &QTimer::timeout, &redrawing, [&, preview] {
            if (!preview)
                return;
            preview->updatePreview();
            if (toLastPage && pagesView && pagesView->isPaginationComplete()) {
                toLastPage = false;
                // Through the dialog's own action, which also sets its page field.
                if (lastPageAction)
                    lastPageAction->trigger();
                else
                    preview->setCurrentPage(preview->pageCount());
            }
        });
        const auto pagesInSight = [preview] {
            QSet<int> pages;
            auto *view = preview ? preview->findChild<QGraphicsView *>() : nullptr;
            if (view && view->scene()) {
                const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
                int page = 0;
                for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder)) {
                    if (item->parentItem())
                        continue;
                    ++page;
                    if (item->sceneBoundingRect().intersects(seen))
                        pages.insert(page);
                }
            }
            // The page after the current one too: fitted to the width, its
            // top shows below it.
            const int current = preview ? std::max(1, preview->currentPage()) : 1;
            pages.insert(current);
            pages.insert(current + 1);
            return pages;
        };
        QObject::connect(&layingOut, &QTimer::timeout, &layingOut, [&] {
            if (!pagesView || pagesView->isPaginationComplete()) {
                layingOut.stop();
                return;
            }
            const int target = toLastPage ? 0 : layOutThrough;
            pagesView->paginateThroughPage(target, 0.1);
            if (pagesView->isPaginationComplete()) {
                layingOut.stop();
                // Pages drawn so far show the page count as not yet known.
                shownPages.forget();
                redrawing.start();
            } else if (target > 0 && pagesView->pageCount() > target) {
                layingOut.stop();
                if (pagesView->pageCount() != recordedCount)
                    redrawing.start();
            }
        });
        const auto recordPreview = [&](QPrinter *target) {
            platform::PrintInfo options = accessory->printInfo();
            const QSizeF paper = target->pageLayout().fullRect(QPageLayout::Point).size();
            if (paper.width() > 0 && paper.height() > 0)
                options.setPaperSize(paper);
            if (pagesStale || !pagesView || paper != pagesPaper) {
                shownPages.forget();
                shownPages.view = nullptr;
                pagesView = createPrintingOutlineView(&options);
                if (!pagesView)
                    return;
                pagesView->setShouldUsePrintTimeForDocumentTimestamp(usePrintTime);
                pagesView->setPaginatesLazily(true);
                layOutThrough = 0;
                toLastPage = false;
                int first = 1, count = 0;
                pagesView->knowsPageRange(&first, &count);
                pagesPaper = paper;
                pagesStale = false;
            }
            shownPages.view = pagesView.get();
            shownPages.pointsToItem = target->logicalDpiX() / 72.0;
            const QSet<int> wanted = pagesInSight();
            const int last = *std::max_element(wanted.begin(), wanted.end());
            // Then as many more as the answer's budget allows, as Page Setup does.
            const double budget = CVDocumentPrintPreviewView::answerBudgetSeconds();
            if (!pagesView->isPaginationComplete())
                pagesView->paginateThroughPage(last);
            if (!pagesView->isPaginationComplete() && budget != 0)
                pagesView->paginateThroughPage(0, std::max(0.0, budget));
            QPainter painter;
            if (!painter.begin(target))
                return;
            recordedCount = pagesView->pageCount();
            for (int page = 2; page <= recordedCount; ++page)
                target->newPage();
            painter.end();
            layOutThrough = std::max(layOutThrough, last + PagesLaidOutAhead);
            if (!pagesView->isPaginationComplete() && (toLastPage || pagesView->pageCount() <= layOutThrough))
                layingOut.start();
        };
        // Goes before the state the handlers below use, taking them along.
        QObject listening;
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &listening,
                         [&](QPrinter *target) {
                             if (target->paintEngine() && target->paintEngine()->type() == QPaintEngine::Picture) {
                                 recordPreview(target);
                                 return;
                             }
                             // The print itself comes last, after any page of the preview.
                             printed = printOn(target, accessory->printInfo());
                         });
        if (auto *view = preview ? preview->findChild<QGraphicsView *>() : nullptr) {
            // Each new recording makes Qt's pages anew: ours go on top of them.
            const auto attachPages = [&, view] {
                if (!view->scene())
                    return;
                const QSize paper = printer.pageLayout().fullRectPixels(printer.resolution()).size();
                int page = 0;
                for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder)) {
                    if (item->parentItem())
                        continue;
                    ++page;
                    const QList<QGraphicsItem *> children = item->childItems();
                    if (std::any_of(children.begin(), children.end(),
                                    [](QGraphicsItem *child) { return child->type() == PreviewPageItem::Type; }))
                        continue;
                    new PreviewPageItem(&shownPages, page, QSizeF(paper), item);
                }
            };
            QObject::connect(preview, &QPrintPreviewWidget::previewChanged, &listening, attachPages);
        }
        // A page come into sight is laid out now, and the pages past it while
        // idle. Checked once the preview has settled: Qt's page number is not
        // yet right while it records, and moving to a page only scrolls.
        QTimer sightChecking;
        sightChecking.setSingleShot(true);
        sightChecking.setInterval(0);
        QObject::connect(&sightChecking, &QTimer::timeout, &sightChecking, [&] {
            if (!pagesView || pagesView->isPaginationComplete() || pagesStale)
                return;
            const QSet<int> wanted = pagesInSight();
            const int last = std::min(*std::max_element(wanted.begin(), wanted.end()), recordedCount + 1);
            if (last >= pagesView->pageCount()) {
                redrawing.start();
            } else if (last + PagesLaidOutAhead > layOutThrough) {
                layOutThrough = last + PagesLaidOutAhead;
                if (pagesView->pageCount() <= layOutThrough)
                    layingOut.start();
            }
        });
        if (preview) {
            // Qt's count beside the page field is the pages recorded: until
            // the last band is laid out there are more, and it says so rather
            // than give a number that looks final. Qt sets its text first.
            QLabel *countLabel = nullptr;
            for (QToolBar *bar : dialog.findChildren<QToolBar *>())
                if (QLabel *label = bar->findChild<QLabel *>())
                    countLabel = label;
            if (countLabel)
                QObject::connect(preview, &QPrintPreviewWidget::previewChanged, &listening, [&, countLabel, preview] {
                    if (pagesView && !pagesView->isPaginationComplete())
                        countLabel->setText(tr("/ more than %1").arg(preview->pageCount()));
                });
            QObject::connect(preview, &QPrintPreviewWidget::previewChanged, &listening, [&] { sightChecking.start(); });
            if (auto *view = preview->findChild<QGraphicsView *>()) {
                for (QScrollBar *bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
                    QObject::connect(bar, &QScrollBar::valueChanged, &listening, [&] { sightChecking.start(); });
            }
        }
        // The last page is the real one: every page is laid out (in slices), then shown.
        for (QAction *action : dialog.findChildren<QAction *>()) {
            if (action->text() != QCoreApplication::translate("QPrintPreviewDialog", "Last page"))
                continue;
            lastPageAction = action;
            QObject::connect(action, &QAction::triggered, &listening, [&] {
                if (pagesView && !pagesView->isPaginationComplete()) {
                    toLastPage = true;
                    layingOut.start();
                }
            });
        }
        accessory->setChangeHandler([preview, &pagesStale] {
            pagesStale = true;
            if (preview)
                preview->updatePreview();
        });
        dialog.resize(900, 700);
        if (previewRunner())
            previewRunner()(&dialog);
        else
            dialog.exec();
        layingOut.stop();
        redrawing.stop();
        accessory->setChangeHandler(nullptr);
        const bool accepted = dialog.result() == QDialog::Accepted;
        printed = accepted && printed;
        nothingInRange = accepted && nothingInRange;
    }
    ext::setPrintingColumns(info, {});
    if (nothingInRange && !printed) {
        const QString message = tr("The pages you chose are past the end of \u201c%1\u201d, which has %2 pages.")
                                    .arg(displayNameSansFilenameExtension(), QString::number(pagesInDocument));
        if (failure)
            *failure = message;
        if (showPanels)
            platform::Alert(tr("Nothing was printed"), message, tr("OK")).runModal(sheetWindow());
    }
    return printed;
}

bool CVDocument::preparePageLayout()
{
    _resetVariablesForNewPrintJob();
    variableDomain()->takeValueForIdentifier(10, CVPageCountVariableIdentifier);
    if (isDocumentEdited() || !variableDomain()->valueForIdentifier(CVDocumentTimestampVariableIdentifier).isValid())
        variableDomain()->takeValueForIdentifier(QDateTime::currentDateTime(), CVDocumentTimestampVariableIdentifier);
    return true;
}

void CVDocument::runPageLayout(QObject *)
{
    if (!preparePageLayout())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayoutForPrintInfo(printInfo(), true));
    QPageSetupDialog dialog(&printer, sheetWindow());
    // The document's own panel stands beside the paper choice; its margins
    // are the ones kept, so the dialog's own margin boxes go.
    auto *accessory = new CVDocumentPageLayoutAccessoryView;
    accessory->setDocument(this);
    accessory->setPageLayoutPrintInfo(printInfo());
    accessory->setDocumentPrintInfoWriter([this](platform::PrintInfo &info) { writePrintInfo(info); });
    accessory->setPrintingViewFactory([this](const platform::PrintInfo &info, const CVPageAdornment &adornment) {
        return createPrintingOutlineView(&info, &adornment);
    });
    if (QLayout *layout = dialog.layout()) {
        auto *row = new QHBoxLayout;
        while (layout->count() > 0) {
            QLayoutItem *item = layout->takeAt(0);
            if (item->widget() && !qobject_cast<QDialogButtonBox *>(item->widget()))
                row->addWidget(item->widget());
            else if (auto *buttons = qobject_cast<QDialogButtonBox *>(item->widget())) {
                buttons->setParent(nullptr);
                delete item;
                row->addWidget(accessory, 1);
                auto *column = new QVBoxLayout;
                column->addLayout(row, 1);
                column->addWidget(buttons);
                delete layout;
                dialog.setLayout(column);
                layout = nullptr;
                break;
            }
            delete item;
        }
    }
    for (QGroupBox *box : dialog.findChildren<QGroupBox *>()) {
        if (box->findChild<QDoubleSpinBox *>() && box->findChildren<QDoubleSpinBox *>().size() >= 4)
            box->hide();
    }
    showPaperInUsersUnit(dialog);
    pairLabelsWithTheirFields(dialog);
    hideEmptyLabels(dialog);
    accessory->readPrintInfo();
    // The preview shows the paper and orientation as they are chosen, not
    // only once the dialog is confirmed.
    const auto followPaper = [&dialog, accessory] {
        const QSizeF paper = chosenPaperInDialog(&dialog);
        if (!paper.isEmpty())
            accessory->setPaperSize(paper);
    };
    for (QComboBox *combo : dialog.findChildren<QComboBox *>())
        if (combo->objectName() == QLatin1String("pageSizeCombo"))
            QObject::connect(combo, &QComboBox::currentIndexChanged, accessory, followPaper);
    for (QRadioButton *button : dialog.findChildren<QRadioButton *>())
        QObject::connect(button, &QRadioButton::toggled, accessory, followPaper);
    for (QDoubleSpinBox *box : dialog.findChildren<QDoubleSpinBox *>())
        if (box->objectName() == QLatin1String("pageWidth") || box->objectName() == QLatin1String("pageHeight"))
            QObject::connect(box, &QDoubleSpinBox::valueChanged, accessory, followPaper);
    if (pageLayoutRunner())
        pageLayoutRunner()(&dialog);
    else
        dialog.exec();
    if (dialog.result() != QDialog::Accepted)
        return;
    accessory->writePrintInfo();
    QVariantMap settings = accessory->printInfo().dictionary();
    // The paper as chosen, turned by its orientation as the print info keeps it.
    settings.insert(platform::PrintInfo::PaperSizeKey, printer.pageLayout().fullRect(QPageLayout::Point).size());
    settings.insert(platform::PrintInfo::PaperNameKey, printer.pageLayout().pageSize().name());
    settings.insert(platform::PrintInfo::OrientationKey, printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
    // The panel's columns and widths go to the columns as the info says them.
    setPrintInfo(platform::PrintInfo(settings));
}

void CVDocument::printDocument(QObject *)
{
    printShowingPrintPanel(true);
}
