/*
 * Tests drag and drop by handing Qt drag events straight to a widget and comparing what the
 * registered destination heard. The fixture registers one recorder for string data; send() builds
 * an event, delivers it synchronously and returns whether it was accepted, while the recorder logs
 * its callbacks and the source masks it was shown. The later tests need no widget: one builds MIME
 * data from a source that writes its files only on request, the other checks the conversion
 * between drag operations and Qt drop actions.
 */
#include "Platform/AppKit/DragOperation.h"
#include "Platform/AppKit/DragSession.h"
#include "Platform/AppKit/DraggingDestination.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/DraggingSource.h"
#include "Platform/AppKit/DropTarget.h"
#include "Platform/Foundation/Pasteboard.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>

using namespace platform;

namespace {

// A destination that writes one log entry per callback, so a test can compare a whole sequence of
// calls in one go.
class Recorder : public DraggingDestination {
public:
    // Takes the first operation the mask allows, in the order copy, move, link, generic. A mask of
    // move and generic therefore gives move, and an empty mask gives none. The mask is stored
    // before the choice, so a refusal is recorded as well.
    DragOperation choose(DraggingInfo &info)
    {
        masks.push_back(info.draggingSourceOperationMask());
        const DragOperationMask mask = info.draggingSourceOperationMask();
        for (DragOperation op : {DragOperationCopy, DragOperationMove, DragOperationLink, DragOperationGeneric}) {
            if (mask & op)
                return op;
        }
        return DragOperationNone;
    }
    DragOperation draggingEntered(DraggingInfo &info) override
    {
        log << "entered";
        return choose(info);
    }
    DragOperation draggingUpdated(DraggingInfo &info) override
    {
        log << "updated";
        return choose(info);
    }
    // The count of types readable at the exit goes into the log, which tells an exit with data
    // from one without.
    void draggingExited(DraggingInfo &info) override { log << QStringLiteral("exited %1").arg(info.types().size()); }
    bool prepareForDragOperation(DraggingInfo &) override
    {
        log << "prepare";
        return prepare;
    }
    bool performDragOperation(DraggingInfo &info) override
    {
        // Logging the string itself shows that the dropped data reached the pasteboard, not merely
        // that the call came.
        log << QStringLiteral("perform %1").arg(info.draggingPasteboard()->stringForType(StringPboardType));
        return true;
    }
    void concludeDragOperation(DraggingInfo &) override { log << "conclude"; }

    QStringList log;
    std::vector<DragOperationMask> masks;
    // The answer to the prepare step; a test sets it to false to stop a drop there.
    bool prepare = true;
};

class DropFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(200, 100);
        // Only string data is registered, so a drag carrying nothing but other types must reach no
        // callback of the recorder.
        DropTarget::registerForDraggedTypes(&widget, {StringPboardType}, &recorder);
        text.setText(QStringLiteral("dropped words"));
    }
    // Delivers one event and returns its accepted flag. Without data the fixture's text is
    // dragged. A leave ignores the other arguments, since Qt's leave event carries none of them,
    // and a type that is not enter, move or leave is sent as a drop.
    bool send(QEvent::Type type, Qt::DropActions actions, Qt::KeyboardModifiers modifiers, QMimeData *data = nullptr)
    {
        data = data ? data : &text;
        const QPointF at(20, 30);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at.toPoint(), actions, data, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(&widget, &e);
            return e.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent e(at.toPoint(), actions, data, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(&widget, &e);
            return e.isAccepted();
        }
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent e;
            QCoreApplication::sendEvent(&widget, &e);
            return e.isAccepted();
        }
        QDropEvent e(at, actions, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(&widget, &e);
        return e.isAccepted();
    }

    QWidget widget;
    Recorder recorder;
    QMimeData text;
};

TEST_F(DropFixture, QtActionsAndModifiersGiveTheSourceMask)
{
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    struct Case {
        Qt::DropActions actions;
        Qt::KeyboardModifiers modifiers;
        DragOperationMask mask;
    };
    // Modifiers narrow what the source offers, they never add to it. With all three actions, Shift
    // leaves move and generic; with copy alone, Shift leaves nothing. Control and Shift together
    // ask for a link, so a source offering copy and move ends with none. Alt changes nothing.
    const std::vector<Case> cases = {
        {all, Qt::NoModifier, DragOperationCopy | DragOperationLink | DragOperationGeneric | DragOperationMove},
        {all, Qt::ControlModifier, DragOperationCopy},
        {all, Qt::ShiftModifier, DragOperationMove | DragOperationGeneric},
        {all, Qt::ControlModifier | Qt::ShiftModifier, DragOperationLink},
        {all, Qt::AltModifier, DragOperationCopy | DragOperationLink | DragOperationGeneric | DragOperationMove},
        {Qt::MoveAction, Qt::NoModifier, DragOperationMove | DragOperationGeneric},
        {Qt::CopyAction, Qt::NoModifier, DragOperationCopy},
        {Qt::CopyAction, Qt::ShiftModifier, DragOperationNone},
        {Qt::LinkAction, Qt::ControlModifier, DragOperationNone},
        {Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier | Qt::ShiftModifier, DragOperationNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.actions) << " " << int(c.modifiers));
        // Cleared for each case, so that index 0 is this case's enter and index 1 its move.
        recorder.masks.clear();
        // The enter is accepted even where the mask is none; the refusal shows in the answer to
        // the move that follows.
        EXPECT_TRUE(send(QEvent::DragEnter, c.actions, c.modifiers));
        const bool accepted = send(QEvent::DragMove, c.actions, c.modifiers);
        ASSERT_EQ(recorder.masks.size(), 2u);
        EXPECT_EQ(recorder.masks[0], c.mask);
        EXPECT_EQ(recorder.masks[1], c.mask);
        EXPECT_EQ(accepted, c.mask != DragOperationNone) << "no operation refuses the position";
        // Ends this drag, so the next case begins with a fresh enter.
        send(QEvent::DragLeave, {}, {});
    }
}

TEST_F(DropFixture, DestinationHearsEachStepInOrder)
{
    send(QEvent::DragEnter, Qt::CopyAction, Qt::NoModifier);
    send(QEvent::DragMove, Qt::CopyAction, Qt::NoModifier);
    EXPECT_TRUE(send(QEvent::Drop, Qt::CopyAction, Qt::NoModifier));
    EXPECT_EQ(recorder.log, (QStringList{"entered", "updated", "prepare", "perform dropped words", "conclude"}));

    recorder.log.clear();
    send(QEvent::DragEnter, Qt::CopyAction, Qt::NoModifier);
    send(QEvent::DragLeave, {}, {});
    EXPECT_EQ(recorder.log, (QStringList{"entered", "exited 0"})) << "an exit no longer reads the drag's data";

    recorder.log.clear();
    // With the preparation refused, the drop event must come back unaccepted, and neither perform
    // nor conclude may be logged. No move is sent here, hence no "updated" entry.
    recorder.prepare = false;
    send(QEvent::DragEnter, Qt::CopyAction, Qt::NoModifier);
    EXPECT_FALSE(send(QEvent::Drop, Qt::CopyAction, Qt::NoModifier));
    EXPECT_EQ(recorder.log, (QStringList{"entered", "prepare"})) << "a refused preparation performs nothing";
}

TEST_F(DropFixture, UnregisteredTypesAreRefusedUnread)
{
    QMimeData other;
    // One mebibyte (1 << 20 bytes) under a type the widget did not register; the empty log shows
    // that the destination was not consulted.
    other.setData(QStringLiteral("application/x-something-else"), QByteArray(1 << 20, 'x'));
    EXPECT_FALSE(send(QEvent::DragEnter, Qt::CopyAction, Qt::NoModifier, &other));
    EXPECT_FALSE(send(QEvent::Drop, Qt::CopyAction, Qt::NoModifier, &other));
    EXPECT_TRUE(recorder.log.isEmpty());
    // After this even the string data that was registered before is refused.
    DropTarget::unregisterDraggedTypes(&widget);
    EXPECT_FALSE(widget.acceptDrops());
    EXPECT_FALSE(send(QEvent::DragEnter, Qt::CopyAction, Qt::NoModifier));
    EXPECT_TRUE(recorder.log.isEmpty());
}

// A source that counts its calls and keeps the folder it was given, so a test can see when and
// where files are asked for.
class FileSource : public DraggingSource {
public:
    DragOperationMask draggingSourceOperationMaskForLocal(bool) override { return DragOperationCopy; }
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString &folder) override
    {
        ++calls;
        folderAsked = folder;
        QFile f(QDir(folder).filePath(QStringLiteral("note.txt")));
        if (f.open(QIODevice::WriteOnly))
            f.write("promised");
        // Three names, one usable: the first was just written, the second points out of the
        // folder, the third has no file behind it. The caller has to sort them out.
        return {QStringLiteral("note.txt"), QStringLiteral("../escape.txt"), QStringLiteral("never-written.txt")};
    }
    int calls = 0;
    QString folderAsked;
};

TEST(DragSession, PromisedFilesAreWrittenOnceWhenAskedAndOfferedAsFileUris)
{
    FileSource source;
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    // The data calls back into the source later, when its URLs are read, so the source has to
    // outlive it; declaring the source first ensures that.
    std::unique_ptr<QMimeData> data(DragSession::createPromisedFilesMimeData(pasteboard.get(), {"txt"}, &source));
    EXPECT_TRUE(data->hasUrls());
    EXPECT_EQ(source.calls, 0) << "nothing is written before a destination asks";
    // Reading the URLs is what triggers the writing; hasUrls() above answered without it.
    const QList<QUrl> urls = data->urls();
    EXPECT_EQ(source.calls, 1);
    ASSERT_EQ(urls.size(), 1) << "only files written inside the private folder are offered";
    EXPECT_TRUE(urls[0].isLocalFile());
    EXPECT_EQ(urls[0].toLocalFile(), QDir(source.folderAsked).filePath(QStringLiteral("note.txt")));
    EXPECT_TRUE(source.folderAsked.startsWith(QDir::tempPath()));
    // In the process's private folder, which every ending removes, and a start after a kill.
    const QFileInfo privateFolder(QFileInfo(source.folderAsked).path());
    // The folder given to the source lies one level below the private one: its parent is the
    // private folder, and that folder's parent is the temporary directory.
    EXPECT_EQ(privateFolder.path(), QDir::tempPath());
    EXPECT_TRUE(privateFolder.fileName().startsWith(QLatin1String("Corvel-"))) << source.folderAsked.toStdString();
    QFile f(urls[0].toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("promised"));
    // A second read gives the same list from the first writing, without asking the source again.
    EXPECT_EQ(data->urls(), urls);
    EXPECT_EQ(source.calls, 1);
}

TEST(DragOperation, OperationsTravelAsQtActionsAndBack)
{
    EXPECT_EQ(dropActionsForDragOperations(53), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(dropActionsForDragOperations(37), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(dropActionsForDragOperations(DragOperationNone), Qt::DropActions());
    EXPECT_EQ(dropActionForDragOperation(DragOperationLink), Qt::LinkAction);
    // Generic and move both become Qt's move action, and that action comes back as move. A generic
    // operation therefore does not survive the round trip.
    EXPECT_EQ(dropActionForDragOperation(DragOperationGeneric), Qt::MoveAction);
    EXPECT_EQ(dragOperationForDropAction(Qt::IgnoreAction), DragOperationNone);
    EXPECT_EQ(dragOperationForDropAction(Qt::MoveAction), DragOperationMove);
}

} // namespace
