/*
 * Exercises the window controller's placeAttachment from the choice of a file to the new row that
 * holds it, and the cases where no new row may remain: an unreadable path, a cancelled panel, a
 * topic that refuses the attachment. The fixture builds two rows and a real file on disk, and its
 * alert driver puts messages in a list. Tests answer the panel through a driver and then run the
 * event loop, as the sheet has to end first; one test works the Qt dialog itself. The drivers are
 * shared by the whole process, so each must be taken out after its test.
 */
#include "Interface/WindowCommandsSupport.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/Panel.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

using namespace windowcommands;

namespace {

class AttachmentTest : public WindowFixture {
public:
    void SetUp() override
    {
        WindowFixture::SetUp();
        build({{1, "first"}, {1, "second"}});
        open();
        view()->setCanChangeOutlineContent(true);
        ASSERT_TRUE(folder.isValid());
        file = folder.filePath(QStringLiteral("report.txt"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("contents\n");
        out.close();
        oldAlert = platform::Alert::setDriver([this](const platform::Alert &alert) -> std::optional<int> {
            alerts << alert.title() + QStringLiteral(" / ") + alert.message();
            return platform::Alert::DefaultReturn;
        });
    }
    void TearDown() override
    {
        // The alert driver captures this, so it has to go before the fixture is destroyed. A null
        // panel driver lets the test of the real dialog get one, whatever ran before it.
        platform::Alert::setDriver(oldAlert);
        platform::Panel::setDriver(nullptr);
        WindowFixture::TearDown();
    }
    // Chooses a path in the open panel as the user would, then lets the sheet end.
    void attachChoosing(const QString &path)
    {
        // The path is captured by value because the driver stays installed after this method has
        // returned.
        platform::Panel::setDriver([path](platform::Panel &) -> std::optional<platform::Panel::Answer> {
            return platform::Panel::Answer{platform::Panel::OKButton, {path}, QString()};
        });
        // Events run inside the step, so that a row added when the sheet ends still belongs to it
        // and one undo takes it back.
        document->step([&] {
            controller->placeAttachment(nullptr);
            QCoreApplication::processEvents();
        });
    }
    // The attachment a row's topic holds, when it holds only that.
    CVTextAttachment *onlyAttachment(CVItem *item)
    {
        // An attachment takes up one character of the text, so length 1 with an attachment at
        // index 0 means nothing stands beside it. Any other topic gives null.
        CVObjectValue value = item->valueForColumn(outline()->outlineColumn());
        CVTextStorage *text = value.textStorage();
        if (!text || text->length() != 1)
            return nullptr;
        return dynamic_cast<CVTextAttachment *>(text->attributedString().attachmentAtIndex(0).get());
    }

    QTemporaryDir folder;
    QString file;
    QStringList alerts;
    platform::Alert::Driver oldAlert;
};

TEST_F(AttachmentTest, AFileBecomesARowBelowTheSelectionInOneStep)
{
    // With row 0 selected the new row comes in at index 1, and "second" moves from 1 to 2.
    select({row({0})});
    attachChoosing(file);
    ASSERT_EQ(outline()->rootItem()->children().size(), 3u);
    EXPECT_EQ(topics(outline()->rootItem()).value(0), QStringLiteral("first"));
    EXPECT_EQ(topics(outline()->rootItem()).value(2), QStringLiteral("second"));
    CVTextAttachment *attachment = onlyAttachment(row({1}));
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->name(), QStringLiteral("report"));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Add Attachment"));
    EXPECT_TRUE(alerts.isEmpty());
    document->undoManager()->undo();
    EXPECT_EQ(topics(outline()->rootItem()), (QStringList{"first", "second"}));
}

TEST_F(AttachmentTest, ALinkIsResolvedAndWhatCannotBeReadGetsTheAlert)
{
    const QString link = folder.filePath(QStringLiteral("shortcut"));
    ASSERT_TRUE(QFile::link(file, link));
    select({row({1})});
    attachChoosing(link);
    CVTextAttachment *attachment = onlyAttachment(row({2}));
    ASSERT_NE(attachment, nullptr);
    // The name comes from the file the link points to, without its extension, and not from
    // "shortcut".
    EXPECT_EQ(attachment->name(), QStringLiteral("report"));

    // A vanished file and a link to nothing: the alert, and no row.
    const QString broken = folder.filePath(QStringLiteral("broken"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("nothing")), broken));
    for (const QString &path : {folder.filePath(QStringLiteral("gone.txt")), broken}) {
        SCOPED_TRACE(path.toStdString());
        alerts.clear();
        attachChoosing(path);
        EXPECT_EQ(alerts, QStringList{"Unable to create attachment / You may not have permission to read the selected file."});
        // Three rows are the two built ones and the one from the good link, so neither failure
        // left a row behind.
        EXPECT_EQ(outline()->rootItem()->children().size(), 3u);
    }

    // Cancelling changes nothing.
    platform::Panel::setDriver([](platform::Panel &) -> std::optional<platform::Panel::Answer> {
        return platform::Panel::Answer{platform::Panel::CancelButton, {}, QString()};
    });
    controller->placeAttachment(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(outline()->rootItem()->children().size(), 3u);
}

TEST_F(AttachmentTest, TheRealDialogChoosesTheFile)
{
    select({row({0})});
    // The dialog must be filled in between opening and accepting, which attachChoosing leaves no
    // room for, so the undo group is opened and closed by hand.
    document->undoManager()->beginUndoGrouping();
    controller->placeAttachment(nullptr);
    QFileDialog *dialog = controller->window()->findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->setDirectory(folder.path());
    dialog->selectFile(file);
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
    QCoreApplication::processEvents();
    document->undoManager()->endUndoGrouping();
    ASSERT_EQ(outline()->rootItem()->children().size(), 3u);
    ASSERT_NE(onlyAttachment(row({1})), nullptr);
}

TEST_F(AttachmentTest, ATopicThatCannotHoldTheAttachmentTakesTheNewRowOutAgain)
{
    {
        // Changing the column type is preparation, so it is kept off the undo stack.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        outline()->outlineColumn()->setTypeCode(1);
    }
    select({row({0})});
    int beeps = 0;
    auto old = platform::setBeepHandler([&beeps] { ++beeps; });
    attachChoosing(file);
    platform::setBeepHandler(old);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(outline()->rootItem()->children().size(), 2u);
}

} // namespace
