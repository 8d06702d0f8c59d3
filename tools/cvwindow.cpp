// Opens an outline in its real document window, for looking at it:
//   cvwindow FILE                       shows the window until it is closed
//   cvwindow FILE --quit-after MS       ... and quits after MS milliseconds
//   cvwindow FILE --snapshot PNG        renders the outline view into PNG and quits
//   cvwindow --sample OUT               writes the sample outline the window tests use
//   cvwindow --sample-attachments OUT   writes rows holding a picture, a link, a movie and a contact
#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Interface/CVWindowView.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Extensions/StyledTextPasteboard.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVEnumeration.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "XML/CVXMLExporter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// Returns 1 so that a failing path can end with "return fail(...)"; the sample writers hand that
// number to main, which makes it the exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "cvwindow: %s\n", qPrintable(message));
    return 1;
}

// The row is attached to its parent before its text is set. The caller gets a plain pointer, which
// stays good only as long as the outline holds the row.
CVItem *addRow(CVOutline *outline, CVItem *parent, const QString &text)
{
    platform::Ref<CVItem> row = outline->newItem();
    parent->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), outline->outlineColumn());
    return row.get();
}

// The column itself turns the text into a value, so the same call serves dates, durations and
// numbers; the row is passed along because the conversion is made for a given item.
void setText(CVItem *row, CVColumn *column, const QString &text)
{
    row->setValueForColumn(column->columnValueFromStringInItem(text, row), column);
}

// Every column type, a pop-up member, a checked box, a date and a collapsed
// parent; with hoisted, the trip is hoisted, its train booking selected with
// its note open in the note pane, and the ruler shown.
int writeSample(const QString &path, bool hoisted = false)
{
    // Keep this reference to the end of the function: the outline and the rows below are used
    // through plain pointers.
    auto document = platform::make<CVDocument>();
    CVOutline *outline = document->outline();
    // Undo registration is off while the sample is built. The guard is declared after the
    // document, so it goes first, while the undo manager is still there.
    platform::UndoManager::DisabledRegistration off(document->undoManager());
    outline->outlineColumn()->setTitle(QStringLiteral("Task"));
    outline->outlineColumn()->setWidth(220);
    // The local reference ends with the lambda, so the column must be added to the outline before
    // its plain pointer is returned.
    auto column = [&](int type, const QString &title, float width) {
        auto made = platform::make<CVColumn>(type, outline, QString());
        made->setTitle(title);
        made->setWidth(width);
        outline->addColumn(made.get());
        return made.get();
    };
    CVColumn *done = column(1, QStringLiteral("Done"), 44);
    CVColumn *due = column(2, QStringLiteral("Due"), 110);
    CVColumn *effort = column(3, QStringLiteral("Effort"), 70);
    CVColumn *status = column(4, QStringLiteral("Status"), 90);
    CVColumn *cost = column(5, QStringLiteral("Cost"), 70);
    // The members must exist before the memberForString lookups below, which find them by these
    // exact names.
    status->enumeration()->addMembersWithNamesFromArray({QStringLiteral("Open"), QStringLiteral("Waiting"), QStringLiteral("Closed")});

    CVItem *root = outline->rootItem();
    CVItem *report = addRow(outline, root, QStringLiteral("Write the yearly report"));
    // State 2 is a checked box.
    outline->setStateForItemsColumn(2, {report}, done);
    setText(report, due, QStringLiteral("2026-12-24"));
    setText(report, effort, QStringLiteral("3h"));
    // A pop-up cell holds the enumeration's member, not its name, so the member is looked up
    // rather than the text set.
    report->setValueForColumn(CVObjectValue(status->enumeration()->memberForString(QStringLiteral("Closed"))), status);
    setText(report, cost, QStringLiteral("120"));

    CVItem *shopping = addRow(outline, root, QStringLiteral("Shopping (collapsed)"));
    addRow(outline, shopping, QStringLiteral("Bread"));
    addRow(outline, shopping, QStringLiteral("Apples"));
    // Collapsed only after its two children are in, so the file holds rows that a window has to
    // keep hidden.
    shopping->setIsExpanded(false);
    shopping->setValueForColumn(CVObjectValue(status->enumeration()->memberForString(QStringLiteral("Open"))), status);

    CVItem *trip = addRow(outline, root, QStringLiteral("Plan the trip"));
    setText(trip, due, QStringLiteral("2027-01-15"));
    trip->setValueForColumn(CVObjectValue(status->enumeration()->memberForString(QStringLiteral("Waiting"))), status);
    setText(trip, cost, QStringLiteral("45.5"));
    CVItem *train = addRow(outline, trip, QStringLiteral("Book the train"));
    outline->setStateForItemsColumn(2, {train}, done);
    setText(train, effort, QStringLiteral("30m"));
    trip->setIsExpanded(true);
    if (hoisted) {
        addRow(outline, trip, QStringLiteral("Find a hotel near the station"));
        train->setValueForColumn(
            CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Morning train, window seat. Return on Sunday evening.")).get()),
            outline->noteColumn());
        // The trip is hoisted in the outline itself, and its identifier is also put into the
        // editor state. The state names rows by identifier, not by pointer, so the rows must have
        // been made by now.
        outline->hoistItem(trip);
        CVEditorState *state = outline->editorState();
        state->setHoistedItemIDs({trip->identifier()});
        state->setSelectedItemIDs({train->identifier()});
        state->setNotesDisplayedInline(false);
        state->setIsNoteExpanded(true);
        state->setNoteHeight(110);
        state->setRulerVisible(true);
        state->setRulerMeasurementUnits(QStringLiteral("Centimeters"));
    }

    CVXMLExporter exporter(outline, CVXMLExporter::SaveAsOperation);
    // The plain sample is written uncompressed and not as a wrapper; the attachment sample below
    // differs in turning the wrapper on.
    exporter.setCompressesXML(false);
    exporter.setShouldWriteAsWrapper(false);
    platform::Ref<platform::FileWrapper> output = exporter.writeToFileWrapper();
    QString error;
    // The export is tested first, so a missing wrapper is never written through; in that case
    // error is still empty and the message ends after the colon.
    if (!output || !output->writeToFileAtomicallyUpdateFilenames(path, true, false, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, error));
    return 0;
}

// Rows holding a picture (expanded under its tag), a link and a contact.
int writeAttachmentSample(const QString &path)
{
    auto document = platform::make<CVDocument>();
    CVOutline *outline = document->outline();
    platform::UndoManager::DisabledRegistration off(document->undoManager());
    outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    outline->outlineColumn()->setWidth(420);
    CVItem *root = outline->rootItem();
    // Adds a row with the text and puts the attachment at the character offset "at". If the
    // attachment could not be made, the row stays with its text alone.
    auto insert = [&](const QString &text, qsizetype at, const platform::Ref<CVTextAttachment> &attachment) {
        CVItem *row = addRow(outline, root, text);
        // The attachment goes into the text storage got from the row, with no second
        // setValueForColumn, so this must be the row's own storage and not a copy.
        CVTextStorage *value = row->valueForColumn(outline->outlineColumn()).textStorage();
        if (value && attachment)
            value->insertAttachmentCharacterIndex(attachment.get(), at);
    };
    QImage picture(96, 64, QImage::Format_ARGB32);
    // The hue grows by 3 a pixel to the right and by 1 a line down. The bottom right corner gets
    // 95 * 3 + 63 = 348, so the colours run almost once round the circle without starting again.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x * 3 + y) % 360, 160, 230));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory: the buffer writes straight into bytes, which the file wrapper
    // then takes as its contents.
    picture.save(&buffer, "PNG");
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(bytes);
    wrapper->setPreferredFilename(QStringLiteral("Sunset.png"));
    platform::Ref<CVTextAttachment> image = CVTextAttachment::createWithFileWrapperDocument(wrapper, document.get());
    if (image)
        image->setIsExpanded(true);
    // The text has two spaces where the attachment belongs, and the offset falls between them:
    // "Holiday picture:" is 16 characters, so 17 is just after the first space. Change the offset
    // along with the text; the rows below work the same way.
    insert(QStringLiteral("Holiday picture:  (expanded)"), 17, image);
    insert(QStringLiteral("Read  later"), 5,
           CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.com/guide")), document.get()));
    // A movie header without media: the player is made and finds nothing to play.
    QByteArray trak(84, '\0');
    // Width and height of the track header, at bytes 76 and 80, are big-endian 16.16 fixed-point
    // numbers. The whole part is in the first two bytes of each, so 160 at byte 77 and 90 at byte
    // 81 give a track of 160 by 90.
    for (int i = 0; i < 2; ++i) {
        trak[76 + i * 4] = 0;
        trak[77 + i * 4] = char(i == 0 ? 160 : 90);
    }
    // Builds one QuickTime atom: a four-byte big-endian size, a four-character type, then the
    // content. The size counts the 8 header bytes too, so the 84 bytes of the track header give
    // 92, written as 0, 0, 0, 92.
    auto atom = [](const char *type, const QByteArray &content) {
        QByteArray out(4, '\0');
        const quint32 size = quint32(content.size() + 8);
        out[0] = char(size >> 24); out[1] = char(size >> 16); out[2] = char(size >> 8); out[3] = char(size);
        return out + QByteArray(type, 4) + content;
    };
    // The length 12 is given because the string holds zero bytes, at the first of which it would
    // otherwise end. The atoms nest from the inside out: 92 bytes of tkhd make a trak of 100 and a
    // moov of 108.
    const QByteArray movieBytes = atom("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12)) +
                                  atom("moov", atom("trak", atom("tkhd", trak)));
    auto movieWrapper = platform::FileWrapper::createRegularFileWithContents(movieBytes);
    movieWrapper->setPreferredFilename(QStringLiteral("Clip.mov"));
    insert(QStringLiteral("Watch  soon"), 6, CVTextAttachment::createWithFileWrapperDocument(movieWrapper, document.get()));
    insert(QStringLiteral("Call  tomorrow"), 5,
           CVAddressBookTextAttachment::createWithVCardData("BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane;;;\nUID:J1\nEND:VCARD\n",
                                                            document.get()));
    CVXMLExporter exporter(outline, CVXMLExporter::SaveAsOperation);
    exporter.setCompressesXML(false);
    // The attachments bring files of their own, so this sample is written as a wrapper.
    exporter.setShouldWriteAsWrapper(true);
    platform::Ref<platform::FileWrapper> output = exporter.writeToFileWrapper();
    QString error;
    if (!output || !output->writeToFileAtomicallyUpdateFilenames(path, true, false, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, error));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The start-up hooks, attachment kinds, window view and pasteboard type are set up before the
    // first document is made, for the sample writers as well as for the window.
    QApplication app(argc, argv);
    platform::StartupHooks::run();
    CVRegisterAttachmentKinds();
    CVWindowView::install();
    platform::TextPasteboardFormats::registerType(VSStyledTextStoragePboardType, ext::readStyledTextFromPasteboard,
                                                  ext::writeStyledTextToPasteboard);
    // Taken from the application rather than argv, so options that Qt handles itself are already
    // gone and don't upset the counts below.
    const QStringList arguments = app.arguments();
    // The sample forms have exactly three arguments, the window forms two or four, so the count
    // already keeps them apart. The samples return without entering the event loop.
    if (arguments.size() == 3 && arguments.at(1) == u"--sample")
        return writeSample(arguments.at(2));
    if (arguments.size() == 3 && arguments.at(1) == u"--sample-attachments")
        return writeAttachmentSample(arguments.at(2));
    if (arguments.size() == 3 && arguments.at(1) == u"--sample-hoisted")
        return writeSample(arguments.at(2), true);
    if (arguments.size() != 2 && arguments.size() != 4)
        return fail(QStringLiteral("usage: cvwindow FILE [--snapshot PNG | --quit-after MS | --busy-save SECONDS] "
                                   "| --sample OUT | --sample-hoisted OUT"));

    const QString path = arguments.at(1);
    auto document = platform::make<CVDocument>();
    if (!document->readFromFile(path, CVXMLDocumentType))
        return fail(QStringLiteral("cannot open %1").arg(path));
    document->setFileName(path);
    document->setFileType(CVXMLDocumentType);
    document->makeWindowControllers();
    document->showWindows();
    // front() needs a controller in the list, so makeWindowControllers must have run. The cast
    // gives null if the controller is of another class.
    auto *controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
    if (!controller)
        return fail(QStringLiteral("no document window"));

    if (arguments.size() == 4 && arguments.at(2) == u"--snapshot") {
        // A fixed size, so that snapshots of different files can be compared.
        controller->window()->resize(760, 320);
        app.processEvents();
        // The second pass picks up layout and paint work that the first may have queued.
        app.processEvents();
        // Renders the widget with its children rather than copying the screen, so other windows in
        // front of it don't show up in the picture.
        const QImage image = controller->window()->grab().toImage();
        // Qt chooses the image format from the file name's ending.
        if (!image.save(arguments.at(3)))
            return fail(QStringLiteral("cannot write %1").arg(arguments.at(3)));
        document->close();
        return 0;
    }
    if (arguments.size() == 4 && arguments.at(2) == u"--busy-save") {
        // A save that keeps the main thread busy, ticking as the writer does.
        const double seconds = arguments.at(3).toDouble();
        // The timer fires only once app.exec() runs below, and the second's delay gives the window
        // time to appear. The lambda holds a plain controller pointer, which the document must
        // keep until the loop ends.
        QTimer::singleShot(1000, &app, [controller, seconds, &app] {
            controller->startingLongOperation(QStringLiteral("Saving"));
            QElapsedTimer busy;
            busy.start();
            // The event loop stands still here, so the tick about every 25 ms is the window's only
            // chance to show progress. Two seconds give at most 80 ticks; an argument that is not
            // a number reads as 0 and skips the loop.
            while (busy.elapsed() < seconds * 1000) {
                QThread::msleep(25);
                CVWindowController::longOperationTick();
            }
            // Started after the busy loop, so the window stays up for another second and a half
            // before the program quits.
            QTimer::singleShot(1500, &app, &QApplication::quit);
        });
    }
    // Text that is not a number reads as 0, and the program then quits as soon as the event loop
    // starts.
    if (arguments.size() == 4 && arguments.at(2) == u"--quit-after")
        QTimer::singleShot(arguments.at(3).toInt(), &app, &QApplication::quit);
    const int status = app.exec();
    // Closed only after the event loop has ended, since the timers and the window use the
    // document's controller until then.
    document->close();
    return status;
}
