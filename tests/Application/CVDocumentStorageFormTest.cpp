// The form of the native file (one file, compressed or not, or a package
// folder) as a user chooses it in the save panel of a real document window.
#include "CVDocumentTestSupport.h"

#include "Application/CVController.h"
#include "Application/CVDocumentController.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVMainMenu.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/SavePanel.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>

namespace {

using platform::Ref;
using Form = CVDocument::StorageForm;

// Handling events can post further ones, so the queue is run three times rather than once.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Looks only at the two leading bytes that mark gzip data. Empty data, or the marker text that
// bytes() returns for an unreadable file, gives false.
bool isGzip(const QByteArray &data)
{
    return data.startsWith("\x1f\x8b");
}

// Adds an application controller and its main menu to the base fixture, so that tests save through
// real menu items. A test shows a document, installs a panel driver with answerPanelWith, chooses
// a menu item and then compares the file on disk with what the driver recorded. The driver takes
// the place of the one the base fixture's scripted user installed.
class StorageFormTest : public doctest::DocumentFixture {
protected:
    void SetUp() override
    {
        // The base goes first because it sets the shared document controller that the next
        // statement dereferences.
        DocumentFixture::SetUp();
        // The foreign formats an export offers beside the native one.
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(),
                                                  [] { return Ref<platform::Document>(platform::make<CVDocument>()); });
        // Read before the new description is set, so that TearDown can put the old one back.
        before = platform::MainMenu::description();
        controller = std::make_unique<CVController>();
        platform::Application::shared()->setDelegate(controller.get());
        platform::MainMenu::setDescription(CVMainMenu::description(controller.get()));
    }
    void TearDown() override
    {
        // The override points at an outline view in one of the test's windows, so it is cleared
        // before those documents close.
        platform::Application::shared()->setFocusWidgetOverride(nullptr);
        // The driver may still hold a reference to a PanelSeen local to the finished test body, so
        // it must not be called again.
        platform::Panel::setDriver(nullptr);
        for (const Ref<CVDocument> &doc : docs) {
            doc->undoManager()->removeAllActions();
            doc->close();
        }
        docs.clear();
        // Events left over from closing run here, while the application controller still exists.
        settle();
        // The delegate and the menu description were both set up with the controller's raw
        // pointer, so both are replaced before the controller is destroyed.
        platform::Application::shared()->setDelegate(nullptr);
        platform::MainMenu::setDescription(before);
        controller.reset();
        // User defaults are shared between tests, so a type stored under this key must not reach
        // the next one.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLastExportedTypeKey);
        DocumentFixture::TearDown();
    }

    // A document in its real window, the outline view first responder.
    CVDocument *showDocument(const QStringList &rows)
    {
        Ref<CVDocument> doc = newDocument(rows);
        doc->makeWindowControllers();
        auto *window = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
        window->window()->show();
        settle();
        platform::Application::shared()->setFocusWidgetOverride(window->outlineView());
        docs << doc;
        // The raw pointer stays valid because docs holds a reference until TearDown.
        return doc.get();
    }

    // Chooses a File menu item of the document's window, as a click does.
    static bool chooseFileMenuItem(CVDocument *doc, const QString &action)
    {
        // Looks through the items of each top-level menu, not through submenus, and clicks the
        // first enabled one whose action matches. A disabled match is passed over, so false means
        // that no enabled item was found. True says only that the item was clicked, not that a
        // save went through.
        auto *mainWindow = qobject_cast<QMainWindow *>(doc->windowControllers().front()->window());
        for (QAction *top : mainWindow->menuBar()->actions()) {
            auto *menu = qobject_cast<platform::Menu *>(top->menu());
            if (!menu)
                continue;
            // The items are brought up to date before their enabled state is read.
            menu->update();
            for (platform::MenuItem *item : menu->items())
                if (item->action() == action && item->isEnabled()) {
                    item->performClick();
                    settle();
                    return true;
                }
        }
        return false;
    }

    // The defaults describe a panel that never came up. storageVisible also stays false when the
    // panel has no storage pop-up at all.
    struct PanelSeen {
        bool shown = false;
        bool storageVisible = false;
        QStringList enabledForms;
        QString selectedForm;
    };
    // Answers the save panel: picks the form (and the format, when given) and the path.
    void answerPanelWith(const QString &file, std::optional<Form> form, PanelSeen &seen, const QString &format = QString())
    {
        // The path, form and format are copied, but seen is held by reference and must outlive
        // every panel shown while this driver is installed. A panel that is not a save panel is
        // cancelled.
        platform::Panel::setDriver([=, &seen](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
            auto *save = dynamic_cast<platform::SavePanel *>(&panel);
            if (!save)
                return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
            seen.shown = true;
            // The format is chosen before the storage pop-up is looked at, because whether that
            // pop-up shows depends on the format.
            if (save->hasFormatPopUp() && !format.isEmpty())
                save->formatPopUp()->setCurrentIndex(save->formatPopUp()->findData(format));
            auto *storage = save->findChild<QComboBox *>(QStringLiteral("storagePopUp"));
            if (storage) {
                // isHidden reports an explicit hide even when the panel itself is not on screen,
                // where isVisible would be false in either case.
                seen.storageVisible = !storage->isHidden();
                // Recorded before the driver makes its own choice, so this is the form the panel
                // offered by itself.
                seen.selectedForm = storage->currentText();
                auto *model = qobject_cast<QStandardItemModel *>(storage->model());
                for (int i = 0; i < storage->count(); ++i)
                    if (model && model->item(i)->isEnabled())
                        seen.enabledForms << storage->itemText(i);
                // The pop-up's items carry the form's integer value as their data. Without a form
                // the offered selection stands.
                if (form)
                    storage->setCurrentIndex(storage->findData(int(*form)));
            }
            return platform::Panel::Answer{platform::Panel::OKButton, {file}, {}};
        });
    }

    // The index data of a written native file: the file itself or the package's contents.xml.
    static QByteArray indexData(const QString &file)
    {
        // A compressed package keeps the name contents.xml as well; only the bytes inside are gzip
        // data.
        return bytes(QFileInfo(file).isDir() ? QDir(file).filePath(QStringLiteral("contents.xml")) : file);
    }

    QList<platform::MenuDescription> before;
    std::unique_ptr<CVController> controller;
    QList<Ref<CVDocument>> docs;
};

// The order must follow the integer values of Form, since a test finds the expected title with
// AllForms.at(int(form)). Form::Package, for example, must land on "Package folder".
const QStringList AllForms = {"Single file", "Single file, compressed", "Package folder", "Package folder, compressed"};

// Save As offered no choice of form: a user could not choose flat, compressed or package.
TEST_F(StorageFormTest, SaveAsWritesTheFormChosenInThePanelAndItReadsBack)
{
    // The two flags are what the disk must show. A compressed package sets both: a directory whose
    // contents.xml begins with the gzip bytes.
    struct Case {
        const char *name;
        Form form;
        bool folder;
        bool compressed;
    };
    for (const Case &c : {Case{"Flat.cv3", Form::File, false, false}, Case{"Compressed.cv3", Form::CompressedFile, false, true},
                          Case{"Package.cv3", Form::Package, true, false},
                          Case{"CompressedPackage.cv3", Form::CompressedPackage, true, true}}) {
        SCOPED_TRACE(c.name);
        CVDocument *doc = showDocument({QStringLiteral("alpha"), QStringLiteral("beta")});
        const QString file = path(QString::fromLatin1(c.name));
        PanelSeen seen;
        answerPanelWith(file, c.form, seen);
        ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAs:")));
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.storageVisible);
        EXPECT_EQ(seen.enabledForms, AllForms);
        // A new outline starts as one uncompressed file.
        EXPECT_EQ(seen.selectedForm, QStringLiteral("Single file"));

        EXPECT_EQ(doc->fileName(), file);
        EXPECT_EQ(QFileInfo(file).isDir(), c.folder);
        EXPECT_EQ(isGzip(indexData(file)), c.compressed);
        EXPECT_EQ(doc->storageForm(), c.form);
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_FALSE(doc->undoManager()->canUndo()) << "the form is a choice of the save, not an edit";
        // Read back through the document controller into a second document, so the rows come from
        // the file and not from the model still in memory.
        Ref<CVDocument> back = open(file);
        ASSERT_TRUE(back);
        EXPECT_EQ(rows(back.get()), (QStringList{"alpha", "beta"}));
        back->close();

        // Later saves keep the chosen form, and the next panel starts from it.
        addRow(doc, QStringLiteral("gamma"));
        // Records the new row as an unsaved change explicitly, rather than relying on addRow for
        // it.
        doc->updateChangeCount(platform::Document::ChangeDone);
        ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocument:")));
        EXPECT_EQ(QFileInfo(file).isDir(), c.folder);
        EXPECT_EQ(isGzip(indexData(file)), c.compressed);
        Ref<CVDocument> again = open(file);
        ASSERT_TRUE(again);
        EXPECT_EQ(rows(again.get()), (QStringList{"alpha", "beta", "gamma"}));
        again->close();
        PanelSeen next;
        // This driver notes the offered form and cancels, so the last Save As of each case writes
        // nothing.
        platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
            if (auto *storage = panel.findChild<QComboBox *>(QStringLiteral("storagePopUp")))
                next.selectedForm = storage->currentText();
            return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
        });
        ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAs:")));
        EXPECT_EQ(next.selectedForm, AllForms.at(int(c.form)));
    }
}

// A package saved as one file over itself, and an export in a form of its
// own, which leaves the document's form alone.
TEST_F(StorageFormTest, APackageBecomesOneFileInPlaceAndAnExportKeepsTheDocumentsForm)
{
    CVDocument *doc = showDocument({QStringLiteral("kept")});
    const QString file = path(QStringLiteral("Shape.cv3"));
    PanelSeen seen;
    answerPanelWith(file, Form::Package, seen);
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAs:")));
    ASSERT_TRUE(QFileInfo(file).isDir());

    PanelSeen again;
    // The answer names the same path as before, so the save has to replace a folder with a plain
    // file.
    answerPanelWith(file, Form::File, again);
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAs:")));
    // The package form from the first save is offered, since the driver reads the selection before
    // switching it to the single file.
    EXPECT_EQ(again.selectedForm, QStringLiteral("Package folder"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(isGzip(bytes(file)));
    Ref<CVDocument> back = open(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(rows(back.get()), QStringList{"kept"});
    back->close();

    const QString copy = path(QStringLiteral("Copy.cv3"));
    PanelSeen exported;
    // The native format is named here because the storage choice belongs to it; the foreign export
    // below shows no such choice.
    answerPanelWith(copy, Form::CompressedPackage, exported, CVXMLDocumentType);
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentTo:")));
    EXPECT_TRUE(exported.storageVisible);
    EXPECT_TRUE(QFileInfo(copy).isDir());
    EXPECT_TRUE(isGzip(indexData(copy)));
    // An export leaves the document tied to its own file: it stays at Shape.cv3 as a single file
    // although Copy.cv3 was written as a compressed package.
    EXPECT_EQ(doc->fileName(), file);
    EXPECT_EQ(doc->storageForm(), Form::File);

    // A foreign format has no such choice.
    PanelSeen foreign;
    answerPanelWith(path(QStringLiteral("Copy.opml")), std::nullopt, foreign, CVOPMLDocumentType);
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentTo:")));
    EXPECT_FALSE(foreign.storageVisible);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Copy.opml"))).isFile());
    EXPECT_EQ(doc->storageForm(), Form::File);
}

// Attached files need a package: the panel offers only the package forms.
TEST_F(StorageFormTest, AnOutlineWithAttachedFilesIsOfferedOnlyThePackageForms)
{
    // The row starts empty, because its value is replaced below by a text that carries the
    // attachment.
    CVDocument *doc = showDocument({QString()});
    auto wrapper = platform::FileWrapper::createRegularFileWithContents("a,b\n1,2\n");
    wrapper->setPreferredFilename(QStringLiteral("budget.csv"));
    Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(wrapper, doc);
    auto text = platform::make<CVTextStorage>(QStringLiteral("see "));
    // Inserting at the text's length puts the attachment after "see ".
    text->insertAttachmentCharacterIndex(attachment.get(), text->length());
    doc->outline()->rootItem()->firstChild()->setValueForColumn(CVObjectValue(text), doc->outline()->outlineColumn());
    // The panel's restriction rests on this state, so it is checked before the panel is involved.
    ASSERT_TRUE(doc->holdsAttachedFiles());

    const QString file = path(QStringLiteral("Attached.cv3"));
    PanelSeen seen;
    // No form is given, so the result is what a user gets who accepts the panel as it stands.
    answerPanelWith(file, std::nullopt, seen);
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAs:")));
    EXPECT_EQ(seen.enabledForms, (QStringList{"Package folder", "Package folder, compressed"}));
    EXPECT_EQ(seen.selectedForm, QStringLiteral("Package folder"));
    ASSERT_TRUE(QFileInfo(file).isDir());
    // The attached file lies beside the index in the package, under its preferred filename and
    // with its bytes unchanged.
    EXPECT_EQ(bytes(QDir(file).filePath(QStringLiteral("budget.csv"))), QByteArray("a,b\n1,2\n"));
}

// Templates as New From Template finds them: the controller of the running
// application, with the personal templates folder where the panel puts them.
class TemplateSaveTest : public StorageFormTest {
protected:
    void SetUp() override
    {
        // The base installs a plain document controller; the one made below replaces it as the
        // shared one and therefore needs its own type registration.
        StorageFormTest::SetUp();
        auto *templates = new CVDocumentController;
        templates->registerDocumentTypes([] { return Ref<platform::Document>(platform::make<CVDocument>()); });
        templates->setShouldCreateUI(false);
        platform::DocumentController::setShared(templates);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVDefaultDocumentTemplate"));
        folder = templates->personalTemplatesFolderPathCreateIfNecessary(true);
        // The folder is emptied and made again, so templates left by an earlier run cannot appear
        // in the menu.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // Removes what the test wrote, since this folder is not inside the fixture's temporary
        // directory by any step taken here.
        QDir(folder).removeRecursively();
        StorageFormTest::TearDown();
    }
    // Has the controller fill a temporary menu and copies the titles out before that menu is
    // destroyed.
    QStringList newFromTemplateTitles()
    {
        platform::Menu menu;
        controller->updateDocumentTemplateMenu(menu);
        QStringList titles;
        for (platform::MenuItem *item : menu.items())
            titles << item->title();
        return titles;
    }
    QString folder;
};

// A template saved as a package folder was entered as a folder and never listed.
TEST_F(TemplateSaveTest, ATemplateOfEveryFormIsListedInNewFromTemplate)
{
    struct Case {
        const char *name;
        Form form;
    };
    for (const Case &c : {Case{"Flat", Form::File}, Case{"Packed", Form::Package},
                          Case{"Squeezed", Form::CompressedPackage}}) {
        SCOPED_TRACE(c.name);
        CVDocument *doc = showDocument({QStringLiteral("agenda")});
        const QString file = QDir(folder).filePath(QString::fromLatin1(c.name) + QStringLiteral(".cv3template"));
        PanelSeen seen;
        answerPanelWith(file, c.form, seen);
        ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAsTemplate:")));
        ASSERT_TRUE(QFileInfo::exists(file));
        // Only Form::File gives a plain file; both package forms must give a folder.
        EXPECT_EQ(QFileInfo(file).isDir(), c.form != Form::File);
        // The title is the file name without its extension, so Packed.cv3template is looked for as
        // "Packed".
        EXPECT_TRUE(newFromTemplateTitles().contains(QString::fromLatin1(c.name))) << newFromTemplateTitles().join(u',').toStdString();
        // Chosen there, it makes an untitled outline with the template's rows.
        platform::Document *made = CVDocumentController::sharedController()->openUntitledDocumentWithContentsOfFileDisplay(file, false);
        auto *outline = dynamic_cast<CVDocument *>(made);
        ASSERT_TRUE(outline);
        EXPECT_TRUE(outline->fileName().isEmpty());
        // The new document takes the ordinary type and not the template's, so it is no longer
        // bound to the template format.
        EXPECT_EQ(outline->fileType(), CVXMLDocumentType);
        EXPECT_EQ(rows(outline), QStringList{"agenda"});
        // This document was not made by showDocument, so TearDown would not close it.
        outline->close();
    }
}

// A vetoed Save As Template left the template flag set: the next Save went to
// the templates folder and wrote the template type.
TEST_F(TemplateSaveTest, AVetoedTemplateSaveLeavesTheNextSaveAnOrdinaryOne)
{
    CVDocument *doc = showDocument({QStringLiteral("plan")});
    bool veto = true;
    auto &center = platform::NotificationCenter::defaultCenter();
    // The observer runs when the document announces a save and stops it while veto is true. It
    // refers to locals of this test, so it has to be removed before they go out of scope.
    center.addObserver(this, CVDocumentWantsToSaveNotification, doc, [&](const platform::Notification &) {
        if (veto)
            doc->preventPendingSaveOperation();
    });
    PanelSeen never;
    answerPanelWith(QDir(folder).filePath(QStringLiteral("Never.cv3template")), Form::File, never);
    // True here means that the item was found and clicked, although the save itself is vetoed.
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocumentAsTemplate:")));
    // The veto takes effect before a save panel is shown.
    EXPECT_FALSE(never.shown);
    veto = false;

    QString offeredName, offeredFolder;
    const QString file = path(QStringLiteral("Plan.cv3"));
    // Notes the name and folder the panel proposes, then answers with a path of its own, so the
    // file is written outside the templates folder whatever was offered.
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto &save = static_cast<platform::SavePanel &>(panel);
        offeredName = save.nameFieldStringValue();
        offeredFolder = save.directoryPath();
        return platform::Panel::Answer{platform::Panel::OKButton, {file}, {}};
    });
    // The document has no file yet, so a plain Save has to ask for one through the panel.
    ASSERT_TRUE(chooseFileMenuItem(doc, QStringLiteral("saveDocument:")));
    center.removeObserver(this);
    EXPECT_FALSE(offeredName.endsWith(QStringLiteral(".cv3template"))) << offeredName.toStdString();
    // Canonical paths resolve symbolic links, so two spellings of one folder would not pass as
    // different.
    EXPECT_NE(QDir(offeredFolder).canonicalPath(), QDir(folder).canonicalPath());
    EXPECT_EQ(doc->fileName(), file);
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
}

} // namespace
