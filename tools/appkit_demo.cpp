// Shows the application kit in real windows, for walk-throughs under Xvfb:
//   appkit_demo window          a document window with its menu bar and a sheet
//   appkit_demo menu            the same window without the sheet
//   appkit_demo source | target one side of a text drag (run both)
//   appkit_demo both            both sides in this one process
//   appkit_demo promise         a source of a promised file (drop it on a target)
// The target prints "DROPPED: <text>" and quits after a drop.
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DragSession.h"
#include "Platform/AppKit/DraggingDestination.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/DraggingSource.h"
#include "Platform/AppKit/DropTarget.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/EventScope.h"
#include "Platform/Foundation/Pasteboard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace platform;

namespace {

// Opens a small window setup picked by the first command-line argument, so that menus, a sheet or
// drag and drop can be tried by hand. The drag modes place source and target labels in plain
// windows. A source starts a DragSession from its mouse moves, and the target, registered with
// DropTarget, reads what arrives from the dragging pasteboard, prints it and asks the application
// to quit. The other modes describe the menus, install them on a main window and attach a
// controller that answers two of the actions. Events are delivered through notify, which wraps
// each delivery in an event scope.
class DemoApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        // The guard lives until notify returns, so it spans the whole delivery. An event sent from
        // inside a handler comes back through here and opens a nested scope.
        EventScope::Guard scope;
        return QApplication::notify(receiver, event);
    }
};

MenuItemDescription item(const char *title, const char *action, const char *key = "", unsigned mask = CommandKeyMask,
                         int tag = 0)
{
    // Titles are read as UTF-8 because some hold characters such as “…”; actions and keys are
    // plain Latin-1. Letter case tells shortcuts with the same mask apart: Save has "s", Save As
    // has "S".
    MenuItemDescription d;
    d.title = QString::fromUtf8(title);
    d.action = QString::fromLatin1(action);
    d.keyEquivalent = QString::fromLatin1(key);
    d.modifierMask = mask;
    // The tag separates items that send the same action: Bold and Italic both send addFontTrait:,
    // with tags 2 and 1.
    d.tag = tag;
    return d;
}

MenuDescription menu(const char *title, QList<MenuItemDescription> items)
{
    MenuDescription d;
    d.title = QString::fromUtf8(title);
    d.items = std::move(items);
    return d;
}

void describeMenus()
{
    const auto sep = MenuItemDescription::separatorItem();
    MainMenu::setDescription({
        menu("File", {item("New", "newDocument:", "n"), item("Open…", "openDocument:", "o"), sep,
                      item("Close", "performClose:", "w"), item("Save", "saveDocument:", "s"),
                      item("Save As…", "saveDocumentAs:", "S"), item("Revert to Saved", "revertDocumentToSaved:")}),
        menu("Edit", {item("Undo", "undo:", "z"), item("Redo", "redo:", "Z"), sep, item("Cut", "cut:", "x"),
                      item("Copy", "copy:", "c"), item("Paste", "paste:", "v"), sep,
                      item("Select All", "selectAll:", "a")}),
        menu("Format", {item("Show Fonts", "orderFrontFontPanel:", "t"), item("Bold", "addFontTrait:", "b",
                                                                               CommandKeyMask, 2),
                        item("Italic", "addFontTrait:", "i", CommandKeyMask, 1), sep,
                        item("Show Colors", "orderFrontColorPanel:", "C")}),
    });
}

// The document window's controller: it answers what a document would.
class DemoController : public Responder {
public:
    DemoController()
    {
        // Both handlers have empty bodies: the controller answers the two actions but changes
        // nothing.
        addActionHandler(QStringLiteral("saveDocument:"), [](QObject *) {});
        addActionHandler(QStringLiteral("performClose:"), [](QObject *) {});
    }
};

// The label is both the dragged widget and its own dragging source, which is why it passes itself
// twice to DragSession. Its text is what gets dragged.
class TextSource : public QLabel, public DraggingSource {
public:
    explicit TextSource(const QString &text) : QLabel(text)
    {
        setAlignment(Qt::AlignCenter);
        setFrameStyle(QFrame::Box);
        setMinimumSize(300, 200);
    }
    // Offers a copy whether or not the drag is local; TextTarget tests for this same bit.
    DragOperationMask draggingSourceOperationMaskForLocal(bool) override { return DragOperationCopy; }
    void draggedImageEndedAtOperation(const QPoint &, DragOperation operation) override
    {
        std::printf("DRAG ENDED: %u\n", unsigned(operation));
        // Flushed at once, so a script reading the output through a pipe sees the line while the
        // program still runs.
        std::fflush(stdout);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_press = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A drag needs the left button held and enough movement from the press point, measured as
        // horizontal plus vertical distance. With a start distance of 10, moving 6 right and 3
        // down gives 9 and does nothing; 6 and 4 gives 10 and starts the drag.
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_press).manhattanLength() < QApplication::startDragDistance())
            return;
        Pasteboard *pasteboard = Pasteboard::pasteboardWithName(DragPboard);
        pasteboard->declareTypesOwner({StringPboardType}, nullptr);
        pasteboard->setStringForType(text(), StringPboardType);
        // The offset (60, 40) is the centre of the 120 by 80 picture. scaled() ignores the aspect
        // ratio by default: a label at its 300 by 200 minimum keeps its shape, a differently
        // shaped one is stretched.
        DragSession::dragPasteboard(this, pasteboard, this, grab().scaled(120, 80), QPoint(60, 40));
    }

private:
    QPoint m_press;
};

// Drags a file it writes only when the drop asks for it.
class PromiseSource : public TextSource {
public:
    PromiseSource() : TextSource(QStringLiteral("Drag the promised note.txt")) {}
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString &folder) override
    {
        QFile file(QDir(folder).filePath(QStringLiteral("note.txt")));
        // WriteOnly truncates, so a note.txt already in the folder is overwritten. If the file
        // cannot be opened, the empty list says that nothing was delivered.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("written on demand");
        // The name is relative to the folder. The local QFile closes as the function returns, so
        // the text is on disk before the caller gets the name.
        return {QStringLiteral("note.txt")};
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // This override replaces the text drag of TextSource and has no distance test: the first
        // move with the left button down starts the promise.
        if (event->buttons() & Qt::LeftButton)
            DragSession::dragPromisedFilesOfTypes(this, {QStringLiteral("txt")}, this);
    }
};

class TextTarget : public QLabel, public DraggingDestination {
public:
    TextTarget() : QLabel(QStringLiteral("Drop text here"))
    {
        setAlignment(Qt::AlignCenter);
        setFrameStyle(QFrame::Box);
        setMinimumSize(300, 200);
        DropTarget::registerForDraggedTypes(this, {StringPboardType, FilenamesPboardType}, this);
    }
    DragOperation draggingEntered(DraggingInfo &info) override
    {
        // Answers with copy if the source's mask contains that bit, whatever else it allows, and
        // otherwise with none.
        return info.draggingSourceOperationMask() & DragOperationCopy ? DragOperationCopy : DragOperationNone;
    }
    bool performDragOperation(DraggingInfo &info) override
    {
        Ref<Pasteboard> pasteboard = info.draggingPasteboard();
        // File names are looked for first, so a pasteboard holding both names and text is treated
        // as a file drop.
        if (pasteboard->types().contains(FilenamesPboardType)) {
            for (const QVariant &path : pasteboard->propertyListForType(FilenamesPboardType).toList()) {
                QFile file(path.toString());
                file.open(QIODevice::ReadOnly);
                std::printf("DROPPED FILE: %s: %s\n", qPrintable(QFileInfo(file).fileName()), file.readAll().constData());
            }
            std::fflush(stdout);
            // Quitting waits 300 ms so that this method can return its answer and the drag can end
            // before the event loop stops.
            QTimer::singleShot(300, qApp, &QApplication::quit);
            return true;
        }
        const QString text = info.draggingPasteboard()->stringForType(StringPboardType);
        setText(text);
        std::printf("DROPPED: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
        QTimer::singleShot(300, qApp, &QApplication::quit);
        // An empty text is answered as a failed drop, though the quit is already scheduled by
        // then.
        return !text.isEmpty();
    }
};

} // namespace

int main(int argc, char **argv)
{
    DemoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel 3"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // Without an argument the mode is "window". An unknown word ends up there too, because the
    // code below tests only for the other modes by name.
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("window");

    if (mode == QLatin1String("promise")) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The layout hands the new widget to the window as its child, so the window deletes it.
        layout->addWidget(new PromiseSource);
        window.setWindowTitle(mode);
        window.move(40, 40);
        window.show();
        return app.exec();
    }
    if (mode == QLatin1String("source") || mode == QLatin1String("target") || mode == QLatin1String("both")) {
        // Owns the windows beyond the loop that makes them, so they stay open until the event loop
        // ends. Being declared after app, they are destroyed before it.
        std::vector<std::unique_ptr<QWidget>> windows;
        for (const QString &side : {QStringLiteral("source"), QStringLiteral("target")}) {
            if (mode != side && mode != QLatin1String("both"))
                continue;
            auto window = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(window.get());
            if (side == QLatin1String("source"))
                layout->addWidget(new TextSource(QStringLiteral("Hello from Corvel")));
            else
                layout->addWidget(new TextTarget);
            window->setWindowTitle(side);
            window->move(side == QLatin1String("source") ? QPoint(40, 40) : QPoint(600, 40));
            window->show();
            windows.push_back(std::move(window));
        }
        return app.exec();
    }

    describeMenus();
    // Declared before the window, and so destroyed after it: the responder pointer registered for
    // the window stays valid for the window's whole life.
    DemoController controller;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Plans"));
    auto *text = new QLabel(QStringLiteral("An outline would be here."));
    text->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(text);
    MainMenu::installMenuBar(&window);
    Application::shared()->setResponderForWindow(&window, &controller);
    window.resize(640, 420);
    window.move(100, 60);
    window.show();
    if (mode == QLatin1String("menu"))
        return app.exec();
    // The timer fires once the event loop is running, so the sheet opens over a window already
    // shown. With the window as context, the call is dropped if the window is gone.
    QTimer::singleShot(300, &window, [&window] {
        const Alert alert(QStringLiteral("Do you want to save the changes you made in the document “Plans”?"),
                          QStringLiteral("Your changes will be lost if you don’t save them."),
                          QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel"));
        alert.beginSheetModalForWindow(&window, [](int code) {
            std::printf("SHEET ANSWER: %d\n", code);
            std::fflush(stdout);
        });
    });
    return app.exec();
}
