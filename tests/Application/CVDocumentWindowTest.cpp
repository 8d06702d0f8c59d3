/*
 * Checks a document's real window from the document's side: who makes it, how it answers the
 * document's calls, and how its frame and size come back on reopening. The first two tests make a
 * new document and take the controller from its list of window controllers. The last two save a
 * file, close it and reopen it through the shared document controller, then measure the window
 * that appears. Window frames pass through the standard user defaults under a key made from the
 * file's path, so an entry outlives the document that was open when it was written.
 */
#include "Application/CVDocumentWindowController.h"
#include "CVDocumentTestSupport.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/Outline/CVOutlineView.h"

#include "Attachments/CVAttachmentFieldEditor.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QMainWindow>

namespace {

using DocumentWindowTest = doctest::DocumentFixture;

TEST_F(DocumentWindowTest, TheDocumentMakesItsOneWindowAndIsItsDelegate)
{
    platform::Ref<CVDocument> doc = newDocument();
    doc->makeWindowControllers();
    ASSERT_EQ(doc->windowControllers().size(), 1u);
    auto *controller = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(doc->windowDelegate(), controller);
    // The casts climb from the controller through CVDocumentWindowDelegate to CVDocumentDelegate,
    // so the address compared is that of the base object reached along this path.
    EXPECT_EQ(doc->delegate(), static_cast<CVDocumentDelegate *>(static_cast<CVDocumentWindowDelegate *>(controller)));
    EXPECT_EQ(controller->outlineView()->dataSource(), controller);
    EXPECT_EQ(controller->windowForSheet(), controller->window());

    // A synchronised document never shows the edited mark.
    doc->updateChangeCount(platform::Document::ChangeDone);
    // First shows that the mark can be set and cleared on an ordinary document. Only then does the
    // identifier go in, so the missing mark afterwards is due to synchronisation. That second call
    // goes through the delegate interface, the way the document reaches its window.
    controller->setDocumentEdited(true);
    EXPECT_TRUE(controller->window()->isWindowModified());
    controller->setDocumentEdited(false);
    doc->setSynchronizationIdentifier(QStringLiteral("sync"));
    static_cast<CVDocumentWindowDelegate *>(controller)->setDocumentEdited(true);
    EXPECT_FALSE(controller->window()->isWindowModified());
    controller->setDocumentEdited(false);

    // Removing the controller must also clear the document's delegate pointer, or it would still
    // name the removed window. The controller is not used after this, as the document may have
    // held the last reference.
    doc->removeWindowController(controller);
    EXPECT_EQ(doc->windowDelegate(), nullptr);
}

// The real window left these calls of the document empty; only the test
// double answered them.
TEST_F(DocumentWindowTest, TheRealWindowAnswersTheDocumentsWindowCalls)
{
    platform::Ref<CVDocument> doc = newDocument();
    doc->makeWindowControllers();
    auto *controller = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
    ASSERT_NE(controller, nullptr);
    CVDocumentWindowDelegate *delegate = doc->windowDelegate();
    QWidget *window = controller->window();
    window->show();
    CVOutlineView *view = controller->outlineView();

    // Columns go back to their places.
    ASSERT_FALSE(view->tableColumns().empty());
    CVTableColumn *first = view->tableColumns().front().get();
    // Moves the column well away first, so that finding it at 1 again can only come from
    // repositionColumns.
    first->setXPosition(500);
    delegate->repositionColumns();
    EXPECT_EQ(first->xPosition(), 1.0f);

    // A new outline starts editing its first row.
    EXPECT_FALSE(view->isEditing());
    doc->editFirstRow();
    EXPECT_TRUE(view->isEditing());
    EXPECT_NE(view->editingColumn(), nullptr);
    // Ends the row's edit before the attachment editor below is to take the focus.
    view->abortEditing();

    // An attachment's name being edited is seen, and closing ends that edit.
    EXPECT_FALSE(delegate->isEditingAttachmentName());
    auto wrapper = platform::FileWrapper::createRegularFileWithContents("x");
    wrapper->setPreferredFilename(QStringLiteral("x.txt"));
    platform::Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(wrapper, doc.get());
    // The view is the editor's Qt parent and would delete it in the end; the explicit delete below
    // does so earlier, while the attachment it was given is still referenced here.
    auto *editor = new CVAttachmentFieldEditor(attachment.get(), CVAttachmentFieldEditor::Field::Name, view);
    editor->show();
    window->activateWindow();
    editor->setFocus();
    QCoreApplication::processEvents();
    // These checks run only if the window reports the editor as its focus widget; otherwise the
    // test goes on with the frame.
    if (window->focusWidget() == editor) {
        EXPECT_TRUE(delegate->isEditingAttachmentName());
        // Called for its side effect: asking whether the document can close has to end the name
        // edit. No delegate is passed to hear the answer.
        doc->canCloseDocumentWithDelegate(nullptr);
        EXPECT_FALSE(delegate->isEditingAttachmentName());
    }
    delete editor;

    // The window's frame is kept under its file's name.
    const QString file = path(QStringLiteral("framed.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    controller->setWindowFrameAutosaveName(file);
    // Removed after the autosave name is set, so an entry left by the save or the naming cannot
    // satisfy the check below.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(platform::WindowController::frameDefaultsKey(file));
    window->resize(640, 480);
    delegate->saveWindowFrame();
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().hasUserValue(platform::WindowController::frameDefaultsKey(file)));
    doc->close();
}

} // namespace

namespace {

// A frame kept from another screen layout (a screen since removed, a window
// dragged mostly off) comes back on a screen, its title bar inside it.
TEST_F(DocumentWindowTest, ARestoredFrameIsKeptOnAScreen)
{
    const QString file = path(QStringLiteral("Placed.cv3"));
    {
        platform::Ref<CVDocument> doc = newDocument();
        ASSERT_TRUE(save(doc.get(), file));
        doc->close();
    }
    // The available geometry leaves out areas such as task bars, so a frame inside it is fully
    // reachable.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *name;
        // Position and size as stored. The oversized case has to be shrunk, not just moved: for an
        // area of 1920 by 1040 it asks for 5760 by 3120. The one mostly below shows only 21 by 11
        // pixels at the corner, as right() and bottom() name the last pixel inside.
        QRect stored;
    } cases[] = {
        {"above the screen", QRect(100, -500, 500, 300)},
        {"on a screen far to the left", QRect(-3000, 40, 500, 300)},
        {"larger than the screen", QRect(0, 0, screen.width() * 3, screen.height() * 3)},
        {"mostly below", QRect(screen.right() - 20, screen.bottom() - 10, 400, 300)},
        {"where it fits", QRect(screen.left() + 60, screen.top() + 80, 400, 300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is four numbers, x, y, width and height, such as "100 -500 500 300". It must
        // be written before the document is opened, under the absolute path of the file.
        platform::UserDefaults::standardUserDefaults().setStringForKey(
            QStringLiteral("%1 %2 %3 %4").arg(c.stored.x()).arg(c.stored.y()).arg(c.stored.width()).arg(c.stored.height()),
            platform::WindowController::frameDefaultsKey(QFileInfo(file).absoluteFilePath()));
        platform::Document *opened = platform::DocumentController::shared()->openDocumentWithContentsOfFileDisplay(file, true);
        ASSERT_NE(opened, nullptr);
        // Windows are made here only if opening did not already make them, so there is never a
        // second one.
        if (opened->windowControllers().empty()) {
            opened->makeWindowControllers();
            opened->showWindows();
        }
        ASSERT_FALSE(opened->windowControllers().empty());
        auto *controller = dynamic_cast<CVDocumentWindowController *>(opened->windowControllers().front().get());
        ASSERT_NE(controller, nullptr);
        const QRect frame = controller->window()->geometry();
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // geometry() leaves out the window's frame, so containment alone would allow a title bar
        // above the screen. With a screen top of 0, the content has to start at 1 or lower down.
        EXPECT_GE(frame.top(), screen.top() + 1) << "room for the title bar";
        opened->close();
        QCoreApplication::processEvents();
    }
}

} // namespace

namespace {

// The drawer opens inside the window and widens it; the size kept with the
// document is the window's without it, so each reopening with the drawer
// open does not widen the window once more.
TEST_F(DocumentWindowTest, AReopenedDocumentComesBackAtItsSavedSizeWithOrWithoutTheDrawer)
{
    for (const bool drawerOpen : {false, true}) {
        SCOPED_TRACE(drawerOpen ? "drawer open" : "drawer closed");
        const QString file = path(drawerOpen ? QStringLiteral("WithDrawer.cv3") : QStringLiteral("Plain.cv3"));
        // Declared outside the block so that the size survives the first document, which is closed
        // and released before the file is reopened.
        QSize saved;
        {
            platform::Ref<CVDocument> doc = newDocument();
            doc->makeWindowControllers();
            doc->showWindows();
            auto *controller = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
            ASSERT_NE(controller, nullptr);
            controller->window()->resize(420, 320);
            QCoreApplication::processEvents();
            if (drawerOpen)
                controller->toggleSectionsVisibility(nullptr);
            QCoreApplication::processEvents();
            // Read after the drawer has opened and the events have run, so with the drawer open
            // this is the widened size, more than the 420 asked for.
            saved = controller->window()->size();
            ASSERT_TRUE(save(doc.get(), file));
            doc->close();
            QCoreApplication::processEvents();
        }
        // Opened, saved unchanged and opened again, as reopening day after day does.
        for (int round = 1; round <= 2; ++round) {
            // Two rounds show up growth that adds up. Were a drawer 200 wide counted into the
            // stored size, a window saved at 620 would return at 820 and then at 1020.
            SCOPED_TRACE(round);
            platform::Document *opened = platform::DocumentController::shared()->openDocumentWithContentsOfFileDisplay(file, true);
            ASSERT_NE(opened, nullptr);
            if (opened->windowControllers().empty()) {
                opened->makeWindowControllers();
                opened->showWindows();
            }
            QCoreApplication::processEvents();
            auto *controller = dynamic_cast<CVDocumentWindowController *>(opened->windowControllers().front().get());
            ASSERT_NE(controller, nullptr);
            EXPECT_EQ(controller->window()->size(), saved);
            ASSERT_NE(controller->sectionsDrawerController(), nullptr);
            EXPECT_EQ(controller->sectionsDrawerController()->isOpen(), drawerOpen);
            // A title starting with U+25C7 would mean the view counts as changed; restoring the
            // size and the drawer must not cause that.
            EXPECT_FALSE(controller->window()->windowTitle().startsWith(QChar(0x25C7)))
                << "opening is no change of the view: " << controller->window()->windowTitle().toStdString();
            auto *doc = dynamic_cast<CVDocument *>(opened);
            // Saves again without edits, so the second round reads what this reopened window
            // wrote, not the first save.
            ASSERT_TRUE(save(doc, file));
            opened->close();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
