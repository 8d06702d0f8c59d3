// Walks through the utility drawer in a real document window, the way a user
// would, and grabs the screen after each step:
//   cvdrawer OUTDIR            scripted walk-through, screenshots in OUTDIR
//   cvdrawer --show            the sample window with the drawer open, until closed
#include "Application/CVDocument.h"
#include "Extensions/StyledTextPasteboard.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVRowStylesCell.h"
#include "Interface/CVBatchFindController.h"
#include "Interface/CVSectionsController.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/CVStylePaletteController.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Toolbar.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// Fills a real document with a sample household outline, opens its window and either leaves it to
// the user or plays a fixed script that saves screenshots. The script mixes synthetic key and
// mouse events with direct calls on the controllers, and wait keeps the event loop turning between
// steps. All steps share one window and build on earlier ones: the style made during setup is
// applied in step 2, and the section chosen in step 5 is still in place for step 6. Rows are
// fetched by position, so changing the order of the addRow calls means changing the indexes in the
// script.
CVItem *addRow(CVOutline *outline, CVItem *parent, const QString &text)
{
    platform::Ref<CVItem> row = outline->newItem();
    parent->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), outline->outlineColumn());
    return row.get();
}

void setNote(CVOutline *outline, CVItem *row, const QString &text)
{
    // A note is simply the row's value in the note column, stored as a text storage like the row's
    // own text.
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), outline->noteColumn());
}

void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Processes events instead of sleeping, so repaints and timers go on during the pause. The 20
    // ms limits one pass, so the total can run somewhat over ms.
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shoot(const QString &dir, const QString &name)
{
    // Gives pending layout and painting time to finish, so each screenshot costs at least 300 ms.
    wait(300);
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 means the whole screen, so menus and bubbles that are windows of their own appear
    // in the picture too.
    const QImage image = screen->grabWindow(0).toImage();
    const QString path = QDir(dir).filePath(name);
    image.save(path);
    std::printf("screenshot %s\n", qPrintable(path));
    std::fflush(stdout);
}

void type(QWidget *widget, const QString &text)
{
    widget->setFocus();
    for (QChar c : text) {
        // The key code is 0 and the character travels as the event's text, which is what a text
        // field inserts.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
        // Spaces the keys like real typing: the six letters of "report" take at least 360 ms.
        wait(60);
    }
}

void click(QWidget *widget, QPoint at, bool twice = false)
{
    // The point is in the widget's own coordinates. Callers with item rectangles from a view must
    // therefore pass its viewport, not the view.
    const QPointF global = widget->mapToGlobal(at);
    for (int n = 0; n < (twice ? 2 : 1); ++n) {
        // A double click is sent as Qt delivers one: press, release, double-click, release. With
        // twice false, only the first pair is sent.
        QMouseEvent press(n ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::StartupHooks::run();
    platform::TextPasteboardFormats::registerType(VSStyledTextStoragePboardType, ext::readStyledTextFromPasteboard,
                                                  ext::writeStyledTextToPasteboard);
    const QStringList arguments = app.arguments();
    // The program name counts as one, so exactly one argument is expected. QApplication has
    // already taken out the options it handles itself.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: cvdrawer OUTDIR | --show\n");
        return 1;
    }

    auto document = platform::make<CVDocument>();
    CVOutline *outline = document->outline();
    // Declared outside the block because step 2 looks up the style's name.
    VSNamedStyle *urgent = nullptr;
    CVItem *home = nullptr;
    {
        // Undo registration is off until the end of this block, so building the sample leaves no
        // steps for the user to undo.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        outline->setOutlineTitle(QStringLiteral("Household plans"));
        outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
        outline->outlineColumn()->setWidth(400);
        auto who = platform::make<CVColumn>(0, outline, QString());
        who->setTitle(QStringLiteral("Who"));
        who->setWidth(90);
        outline->addColumn(who.get());
        CVItem *root = outline->rootItem();
        CVItem *work = addRow(outline, root, QStringLiteral("Work"));
        addRow(outline, work, QStringLiteral("Send the quarterly report"));
        addRow(outline, work, QStringLiteral("Book the review meeting"));
        CVItem *travel = addRow(outline, work, QStringLiteral("Travel"));
        addRow(outline, travel, QStringLiteral("Train tickets to Lyon"));
        home = addRow(outline, root, QStringLiteral("Home"));
        CVItem *bank = addRow(outline, home, QStringLiteral("Call the bank about the report"));
        setNote(outline, bank, QStringLiteral("Ask for the yearly report of the savings account."));
        addRow(outline, home, QStringLiteral("Fix the kitchen shelf"));
        CVItem *garden = addRow(outline, root, QStringLiteral("Garden"));
        addRow(outline, garden, QStringLiteral("Plant the tulips"));
        // The two branches differ on purpose: rows under Work are marked as sections, rows under
        // Home are not. Step 3 selects Travel, a child of Work, in the sections list.
        work->setChildrenAreSections(true);
        home->setChildrenAreSections(false);
        // Two named styles for the palette.
        VSStyleContext *context = outline->styleContext();
        auto red = platform::make<VSStyle>(context);
        red->setValueForAttribute(QColor(200, 30, 30), VSFontFillColorStyleAttribute);
        red->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
        // urgent is a bare pointer taken from the returned reference, so it relies on the style
        // list keeping the style alive until step 2.
        urgent = context->namedStyleList()
                     ->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("Urgent"), red.get(), QString(), true, -1)
                     .get();
        auto italic = platform::make<VSStyle>(context);
        italic->setValueForAttribute(true, VSFontItalicStyleAttribute);
        italic->setValueForAttribute(QColor(30, 90, 160), VSFontFillColorStyleAttribute);
        context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("Someday"), italic.get(),
                                                                                QString(), true, -1);
    }
    // Called once the content is complete and before any window controller exists.
    outline->finishedLoadingIntoDocument();
    document->makeWindowControllers();
    document->showWindows();
    auto *controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
    if (!controller)
        return 1;
    QMainWindow *window = controller->window();
    window->setGeometry(60, 60, 900, 600);
    CVSectionsDrawerController *drawer = controller->sectionsDrawerController();

    // The section pull-down of the window's toolbar.
    platform::Toolbar *bar = controller->toolbar();
    // Appends the item at the end of the toolbar if it is not there yet; the lookup below then
    // finds it in both cases.
    if (bar && !bar->itemWithIdentifier(QStringLiteral("SelectSection")))
        bar->insertItemWithItemIdentifierAtIndex(QStringLiteral("SelectSection"), int(bar->items().size()));
    platform::ToolbarItem *sectionItem = bar ? bar->itemWithIdentifier(QStringLiteral("SelectSection")) : nullptr;
    // Each link may be null, and the test below ends the program then. Past it, bar is known to be
    // set as well, which the last step relies on when it changes the display mode without a check.
    auto *pullDown = sectionItem ? qobject_cast<QToolButton *>(sectionItem->view()) : nullptr;
    if (!pullDown)
        return 1;
    wait(300);

    if (arguments.at(1) == u"--show") {
        // A non-empty CVDRAWER_CLOSED starts the window with the drawer shut.
        if (qEnvironmentVariableIsEmpty("CVDRAWER_CLOSED"))
            controller->tryToPerformWith(QStringLiteral("toggleSections:"), nullptr);
        const int status = app.exec();
        document->close();
        return status;
    }
    const QString dir = arguments.at(1);
    QDir().mkpath(dir);

    // 1. Show the drawer through the menu command.
    controller->tryToPerformWith(QStringLiteral("toggleSections:"), nullptr);
    shoot(dir, QStringLiteral("1-drawer-open.png"));

    // 2. Apply a named style of the palette to a row: select the row, pick the
    //    style in the palette, then choose it from the Styles pull-down.
    CVOutlineView *main = controller->outlineView();
    // First row under the first section: "Send the quarterly report" under Work.
    CVItem *report = outline->rootItem()->children()[0]->children()[0].get();
    window->activateWindow();
    main->revealSelectAndScrollItemToVisible(report);
    main->setFocus();
    wait(200);
    QTableWidget *list = drawer->stylePaletteController()->listView();
    // visualItemRect is in viewport coordinates, so the click goes to the viewport. It picks the
    // first style in the palette.
    click(list->viewport(), list->visualItemRect(list->item(0, 0)).center());
    // Focus returns to the outline after the palette click, because the styles to change are asked
    // of the first responder. The line printed next shows which widget has focus and how many
    // styles were found.
    main->setFocus();
    wait(200);
    std::printf("focus: %s; styles to change: %d\n",
                QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none",
                int(controller->firstResponderEffectiveSelectedStyles().size()));
    QMenu styles;
    // The menu is filled but never shown. The entry whose text matches the style's name is passed
    // to the handler directly, as if it had been chosen.
    controller->_measureViewPopulateStylesPullDown(&styles);
    for (QAction *item : styles.actions())
        if (item->text() == urgent->name())
            controller->_measureViewChangeStyle(item);
    main->setNeedsDisplay();
    shoot(dir, QStringLiteral("2-style-applied.png"));

    // 3. Jump to a section through the sections list.
    CVItem *travel = outline->rootItem()->children()[0]->children()[2].get();
    // Index 2 under Work is Travel, added after the report and the meeting. The selection is set
    // through the list's view, not by a click.
    drawer->sectionsController()->outlineView()->setSelectedItems({travel});
    shoot(dir, QStringLiteral("3-section-jump.png"));

    // 4. Batch find: type, wait for the quiet pause, click and double-click a result.
    type(drawer->searchField(), QStringLiteral("report"));
    wait(900);
    shoot(dir, QStringLiteral("4-batch-find.png"));
    QTableView *results = drawer->resultsTableView();
    // The second result. The sample has "report" in two row texts and one note, so the search has
    // more than one place to find it.
    const QRect second = results->visualRect(results->model()->index(1, 0));
    click(results->viewport(), second.center());
    shoot(dir, QStringLiteral("5-result-clicked.png"));
    // Goes back to the first result, so the double click lands on another row than the single
    // click before it.
    click(results->viewport(), results->visualRect(results->model()->index(0, 0)).center(), true);
    shoot(dir, QStringLiteral("6-result-double-clicked.png"));

    // 5. The section pull-down: open it, then choose a section.
    // showMenu() returns when the menu closes: look and choose from a timer.
    QTimer::singleShot(500, [&] {
        // shoot turns the event loop itself, so the menu stays open and painted while the picture
        // is taken. The locals captured by reference are still alive, since main is waiting in
        // showMenu.
        shoot(dir, QStringLiteral("7-section-popup.png"));
        if (QMenu *menu = pullDown->menu()) {
            for (QAction *item : menu->actions())
                if (item->text() == QStringLiteral("Garden"))
                    item->trigger();
            // trigger() runs the action but leaves the menu open. Without this close, showMenu
            // below would not return and the script would stop here.
            menu->close();
        }
    });
    pullDown->showMenu();
    shoot(dir, QStringLiteral("8-section-chosen.png"));

    // 6. The style shelf: the pointer resting on a row's chit shows the style's name.
    CVItem *garden = outline->rootItem()->children()[2].get();
    CVItem *tulips = garden->children()[0].get(); // shown under the hoisted Garden
    // Gives the row's style a known name, so the bubble has a text to show.
    tulips->styleForDepth(0)->setSelectionRelativeName(QStringLiteral("Tulips Row Style"));
    main->setShouldShowRowStyles(true);
    // Lays out again after the styles were switched on, since the cell frame is read from the row
    // right after.
    main->layoutCells();
    // A row that is not on display gives null; the bubble is then skipped and the screenshot is
    // still taken.
    if (CVOutlineRow *row = main->rowForItem(tulips)) {
        CVTableColumn *topic = main->outlineColumn();
        if (auto *cell = dynamic_cast<CVOutlineCell *>(row->cellForColumn(topic))) {
            const QRectF frame = row->dataCellFrameInColumn(topic);
            // Creates the hover directly at the centre of the chit's rectangle, so the real
            // pointer does not have to move.
            cell->createHoverForPointInRectOfView(cell->_stylesRectForBoundsInView(frame, main).center(), frame, main);
        }
    }
    main->setNeedsDisplay();
    // Longer than the other pauses, to leave the bubble time to appear before the screenshot.
    wait(1100);
    shoot(dir, QStringLiteral("9-name-bubble.png"));
    // Clears the state held by the cell class before the row styles are hidden again for the last
    // step.
    CVRowStylesCell::clearDragIndicator();
    main->setShouldShowRowStyles(false);

    // 7. The toolbar showing labels only: the pull-down becomes a "Sections" menu.
    bar->setDisplayMode(platform::Toolbar::DisplayModeLabelOnly);
    wait(300);
    shoot(dir, QStringLiteral("10-labels-only.png"));

    document->close();
    return 0;
}
