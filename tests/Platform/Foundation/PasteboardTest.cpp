/*
 * Drives pasteboards through declaring types, supplying data late through an owner, and reading
 * the result back directly or as MIME data. CountingOwner is the measuring tool: its counters show
 * when a pasteboard asked for data and when it told the owner that the clipboard was taken. Tests
 * on unique pasteboards are isolated, while those on the general pasteboard share the process
 * clipboard and so detach their owner or clear it at the end. The X11 pair runs this same
 * executable a second time under a separate X server, with an environment variable telling parent
 * and child apart.
 */
#include "Platform/Foundation/Pasteboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

using namespace platform;

namespace {

// Neither name has a standard MIME equivalent, so both travel under an application-specific
// prefix. The second contains a space, which makes it the probe for percent-encoding, and
// CountingOwner has no data for it, which makes it the probe for an unkept promise.
const QString RowType = QStringLiteral("CVXMLItemPboardType");
const QString FlavorType = QStringLiteral("CorePasteboardFlavorType 0x55524C44");

// Provides rows on request and counts how often it was asked.
class CountingOwner : public PasteboardOwner {
public:
    QByteArray rows = QByteArray("CVFW rows");
    QMap<QString, int> asked;
    // Goes up when the pasteboard reports a new owner; the clipboard test expects exactly one
    // report after another object takes the clipboard.
    int lostOwnership = 0;

    // The answer goes back through the sender's setters rather than a return value, so the
    // pasteboard can keep it and serve later reads without calling here again.
    void pasteboardProvideDataForType(Pasteboard &sender, const QString &type) override
    {
        // Counted before the type is examined, so a request that this owner cannot fulfil still
        // shows up in the tally.
        ++asked[type];
        if (type == RowType)
            sender.setDataForType(rows, type);
        else if (type == StringPboardType)
            sender.setStringForType(QStringLiteral("row text"), type);
    }
    void pasteboardChangedOwner(Pasteboard &) override { ++lostOwnership; }
};

} // namespace

// Both rounds make the same claims, because a promise on the general pasteboard has to stay as
// lazy as one on a private pasteboard even though it is also published to the clipboard.
TEST(Pasteboard, PromisedTypeIsMadeOnlyWhenAskedAndOnce)
{
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "general" : "private");
        // Created in both rounds, but the Ref must outlive the raw pointer taken from it on the
        // next line.
        Ref<Pasteboard> unique = Pasteboard::pasteboardWithUniqueName();
        Pasteboard *pb = general ? Pasteboard::generalPasteboard() : unique.get();
        CountingOwner owner;
        pb->declareTypesOwner({RowType, StringPboardType}, &owner);
        EXPECT_EQ(pb->types(), (QStringList {RowType, StringPboardType}));
        // The caller's order decides, not the declared order: FlavorType was not declared and is
        // passed over, then StringPboardType wins although RowType was declared first.
        EXPECT_EQ(pb->availableTypeFromArray({FlavorType, StringPboardType, RowType}), StringPboardType);
        EXPECT_TRUE(owner.asked.isEmpty()); // asking which types there are makes nothing

        EXPECT_EQ(pb->dataForType(RowType), owner.rows);
        // The second read must come from what the owner stored during the first, which is why the
        // count below stays at 1.
        EXPECT_EQ(pb->dataForType(RowType), owner.rows);
        EXPECT_EQ(owner.asked.value(RowType), 1);
        // Types are requested one by one: fetching the rows must not make the text as well. A type
        // that was not asked for has no entry in the map, and value() then gives 0.
        EXPECT_EQ(owner.asked.value(StringPboardType), 0);
        EXPECT_EQ(pb->stringForType(StringPboardType), QStringLiteral("row text"));
        EXPECT_EQ(owner.asked.value(StringPboardType), 1);
        // The owner is a local that dies at the end of this round. Declaring an empty list with no
        // owner drops the promises first, and leaves nothing on the general pasteboard for later
        // tests.
        pb->declareTypesOwner({}, nullptr);
    }
}

// Covers two ways a promise can fail: the owner is asked but stores nothing, or the owner is gone
// before anyone asks. Both must read as empty data.
TEST(Pasteboard, OwnerThatPutsNothingIsAskedOnceAndOwnerDeathWithdrawsPromises)
{
    Ref<Pasteboard> pb = Pasteboard::pasteboardWithUniqueName();
    CountingOwner owner;
    pb->declareTypesOwner({FlavorType}, &owner);
    EXPECT_TRUE(pb->dataForType(FlavorType).isEmpty());
    EXPECT_TRUE(pb->dataForType(FlavorType).isEmpty());
    // An empty answer counts as an answer. Without that, each read of an unfulfilled type would
    // call the owner again.
    EXPECT_EQ(owner.asked.value(FlavorType), 1);

    auto shortLived = std::make_unique<CountingOwner>();
    // The pasteboard gets a plain pointer and no ownership, so it has to learn of the owner's
    // destruction by itself.
    pb->addTypesOwner({RowType}, shortLived.get());
    shortLived.reset();
    EXPECT_TRUE(pb->dataForType(RowType).isEmpty()); // no call into a dead owner
    // Losing the owner takes away the data but not the declaration, so a listed type can still
    // read as empty.
    EXPECT_TRUE(pb->types().contains(RowType));
}

// Follows one pasteboard through its states with no owner involved: undeclared, declared, filled,
// extended by addTypes and finally emptied. The order matters, since later checks rely on data
// stored by earlier ones.
TEST(Pasteboard, DataStringsAndPropertyLists)
{
    Ref<Pasteboard> pb = Pasteboard::pasteboardWithUniqueName();
    EXPECT_FALSE(pb->setStringForType(QStringLiteral("x"), StringPboardType)); // not declared
    // Declaring returns the new change count, which the checks below use as the reference for what
    // does and does not alter it.
    const int count = pb->declareTypesOwner({StringPboardType, RowType, FilenamesPboardType}, nullptr);
    EXPECT_EQ(pb->changeCount(), count);
    EXPECT_TRUE(pb->setStringForType(QStringLiteral("caf\u00e9"), StringPboardType));
    EXPECT_TRUE(pb->setDataForType("bytes", RowType));
    const QVariantList paths {QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")};
    EXPECT_TRUE(pb->setPropertyListForType(paths, FilenamesPboardType));
    EXPECT_EQ(pb->stringForType(StringPboardType), QStringLiteral("caf\u00e9"));
    // Strings are held as UTF-8, so the four characters read back as five bytes, with the accented
    // letter taking two.
    EXPECT_EQ(pb->dataForType(StringPboardType), QStringLiteral("caf\u00e9").toUtf8());
    EXPECT_EQ(pb->dataForType(RowType), QByteArray("bytes"));
    EXPECT_EQ(pb->propertyListForType(FilenamesPboardType).toList(), paths);
    EXPECT_FALSE(pb->propertyListForType(FlavorType).isValid());
    // No URL type has been declared yet, so the URL is derived from the first entry of the file
    // name list. The space in the path must survive as part of a local file URL.
    EXPECT_EQ(URLFromPasteboard(*pb), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")));

    // addTypes keeps what is there and the change count.
    EXPECT_EQ(pb->addTypesOwner({RowType, URLPboardType}, nullptr), count);
    // RowType was declared again with a null owner, and its stored bytes must still be there.
    EXPECT_EQ(pb->dataForType(RowType), QByteArray("bytes"));
    EXPECT_TRUE(writeURLToPasteboard(QUrl(QStringLiteral("https://example.org/a")), *pb));
    // The file names from above are still present, so this also shows that an explicit URL takes
    // precedence over them.
    EXPECT_EQ(URLFromPasteboard(*pb), QUrl(QStringLiteral("https://example.org/a")));
    // Unlike adding, declaring starts afresh: the count moves on and the old types vanish, even
    // when the new list is empty.
    EXPECT_GT(pb->declareTypesOwner({}, nullptr), count);
    EXPECT_TRUE(pb->types().isEmpty());
}

TEST(Pasteboard, NamedPasteboardsAreSharedAndPrivateOnesLeaveTheClipboardAlone)
{
    // Compares pointers, so a name must lead to the same object at each lookup rather than to an
    // equal one.
    EXPECT_EQ(Pasteboard::pasteboardWithName(FindPboard), Pasteboard::pasteboardWithName(FindPboard));
    EXPECT_NE(Pasteboard::pasteboardWithName(FindPboard), Pasteboard::pasteboardWithName(DragPboard));
    EXPECT_EQ(Pasteboard::generalPasteboard(), Pasteboard::pasteboardWithName(GeneralPboard));

    // Places a known text on the real clipboard first, so that any write leaking out of the
    // private pasteboards would replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard text"));
    for (const QString &name : {DragPboard, FindPboard, FontPboard, RulerPboard}) {
        Pasteboard *pb = Pasteboard::pasteboardWithName(name);
        pb->declareTypesOwner({StringPboardType}, nullptr);
        pb->setStringForType(QStringLiteral("private"), StringPboardType);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard text"));
    // Looked up anew by name, which shows that the contents persist although the test holds no
    // reference to the pasteboard.
    EXPECT_EQ(Pasteboard::pasteboardWithName(FindPboard)->stringForType(StringPboardType), QStringLiteral("private"));
}

// Walks the general pasteboard through its whole exchange with the clipboard: promises are offered
// as formats, fetched on demand, exported as bytes, and at last displaced by a foreign object.
TEST(Pasteboard, GeneralPasteboardPublishesToTheClipboard)
{
    Pasteboard *pb = Pasteboard::generalPasteboard();
    CountingOwner owner;
    pb->declareTypesOwner({RowType, StringPboardType, FlavorType}, &owner);
    // Just the text is stored now. RowType and FlavorType remain promises, yet all three must
    // appear among the formats below.
    pb->setStringForType(QStringLiteral("plain"), StringPboardType);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    const QStringList formats = data->formats();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(formats.contains(QStringLiteral("application/x-corvel-CVXMLItemPboardType")));
    EXPECT_TRUE(formats.contains(QStringLiteral("application/x-corvel-CorePasteboardFlavorType%200x55524C44")));
    EXPECT_EQ(data->text(), QStringLiteral("plain"));
    // Listing the formats and reading the text must not have caused the rows to be made.
    EXPECT_EQ(owner.asked.value(RowType), 0);
    // Here the request arrives from the clipboard side. It must reach the owner through the
    // pasteboard and be kept there, so the repeated read adds no second request.
    EXPECT_EQ(data->data(QStringLiteral("application/x-corvel-CVXMLItemPboardType")), owner.rows);
    EXPECT_EQ(data->data(QStringLiteral("application/x-corvel-CVXMLItemPboardType")), owner.rows);
    EXPECT_EQ(owner.asked.value(RowType), 1);

    // Property lists cross as XML property lists and read back as such.
    pb->addTypesOwner({QStringLiteral("CVURLStringsPboardType")}, nullptr);
    pb->setPropertyListForType(QVariantList {QStringLiteral("file:///tmp/a")}, QStringLiteral("CVURLStringsPboardType"));
    // Copying the bytes into an unrelated object cuts the link to the pasteboard, which forces the
    // list to be parsed from its exported form instead of being handed back from memory.
    QMimeData copy;
    copy.setData(QStringLiteral("application/x-corvel-CVURLStringsPboardType"),
                 data->data(QStringLiteral("application/x-corvel-CVURLStringsPboardType")));
    EXPECT_EQ(Pasteboard::pasteboardWithMimeData(&copy)->propertyListForType(QStringLiteral("CVURLStringsPboardType")).toList(),
              QVariantList {QStringLiteral("file:///tmp/a")});

    // Someone else takes the clipboard: our types go, the owner is told, and
    // what they offer reads under our type names.
    const int before = pb->changeCount();
    // Not freed here, because QClipboard takes ownership in setMimeData. The earlier data pointer
    // belongs to the clipboard too and must not be used after that call.
    auto *foreign = new QMimeData;
    foreign->setText(QStringLiteral("from elsewhere"));
    foreign->setHtml(QStringLiteral("<b>bold</b>"));
    foreign->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/two.txt"))});
    QGuiApplication::clipboard()->setMimeData(foreign);
    EXPECT_GT(pb->changeCount(), before);
    // The owner is told even though addTypes was called with a null owner in between; adding types
    // does not displace the owner of the earlier ones.
    EXPECT_EQ(owner.lostOwnership, 1);
    const QStringList types = pb->types();
    EXPECT_TRUE(types.contains(StringPboardType));
    EXPECT_TRUE(types.contains(HTMLPboardType));
    EXPECT_TRUE(types.contains(FilenamesPboardType));
    EXPECT_FALSE(types.contains(RowType));
    EXPECT_EQ(pb->stringForType(StringPboardType), QStringLiteral("from elsewhere"));
    EXPECT_EQ(pb->stringForType(HTMLPboardType), QStringLiteral("<b>bold</b>"));
    // The file URLs come back as plain paths, in the order in which they were offered.
    EXPECT_EQ(pb->propertyListForType(FilenamesPboardType).toList(),
              (QVariantList {QStringLiteral("/tmp/one.png"), QStringLiteral("/tmp/two.txt")}));
    // Reading the foreign contents must not go back to the former owner, so the count is
    // unchanged.
    EXPECT_EQ(owner.asked.value(RowType), 1);
    // Leaves the shared clipboard empty for whichever test runs next.
    QGuiApplication::clipboard()->clear();
}

TEST(Pasteboard, MimeDataForDragsReadsBackThroughThePasteboard)
{
    Ref<Pasteboard> drag = Pasteboard::pasteboardWithUniqueName();
    CountingOwner owner;
    drag->declareTypesOwner({RowType, URLPboardType}, &owner);
    writeURLToPasteboard(QUrl(QStringLiteral("https://example.org/")), *drag);
    // The caller owns the created object, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(drag->createMimeData());
    EXPECT_EQ(data->urls(), QList<QUrl> {QUrl(QStringLiteral("https://example.org/"))});
    // Inside the program a drop reads the very pasteboard, property lists included.
    Ref<Pasteboard> dropped = Pasteboard::pasteboardWithMimeData(data.get());
    // MIME data made by a pasteboard leads back to that same pasteboard, so an internal drop gets
    // its contents without conversion and without having the promised rows made.
    EXPECT_EQ(dropped.get(), drag.get());
    EXPECT_EQ(owner.asked.value(RowType), 0);
    EXPECT_EQ(data->data(QStringLiteral("application/x-corvel-CVXMLItemPboardType")), owner.rows);

    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-corvel-CVXMLItemPboardType"), "rows from afar");
    foreign.setData(QStringLiteral("image/png"), "png");
    Ref<Pasteboard> view = Pasteboard::pasteboardWithMimeData(&foreign);
    // Types keep the order in which the formats were set. The prefixed format turns back into its
    // original type name, while image/png has no special name and is passed through.
    EXPECT_EQ(view->types(), (QStringList {RowType, QStringLiteral("image/png")}));
    EXPECT_EQ(view->dataForType(RowType), QByteArray("rows from afar"));
    EXPECT_EQ(view->dataForType(QStringLiteral("image/png")), QByteArray("png"));
    EXPECT_FALSE(view->setDataForType("x", RowType)); // read-only
}

TEST(Pasteboard, TypeNamesAndMimeTypesMapBothWays)
{
    // The first six types have standard MIME names, the next two show prefixing and
    // percent-encoding, and the last is already a MIME type and stays as it is in both directions.
    const struct {
        QString type;
        const char *mime;
    } cases[] = {
        {StringPboardType, "text/plain"},
        {RTFPboardType, "text/rtf"},
        {HTMLPboardType, "text/html"},
        {FilenamesPboardType, "text/uri-list"},
        {TIFFPboardType, "image/tiff"},
        {PDFPboardType, "application/pdf"},
        {RowType, "application/x-corvel-CVXMLItemPboardType"},
        {QStringLiteral("Pellix address page icon 1.0"), "application/x-corvel-Pellix%20address%20page%20icon%201.0"},
        {QStringLiteral("image/png"), "image/png"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Pasteboard::mimeTypeForType(c.type), QLatin1String(c.mime)) << c.type.toStdString();
        EXPECT_EQ(Pasteboard::typeForMimeType(QLatin1String(c.mime)), c.type) << c.mime;
    }
    // These spellings are accepted when reading but are not produced when writing, so they cannot
    // be in the round-trip table above. Parameters after the semicolon are ignored.
    EXPECT_EQ(Pasteboard::typeForMimeType(QStringLiteral("text/plain;charset=utf-8")), StringPboardType);
    EXPECT_EQ(Pasteboard::typeForMimeType(QStringLiteral("application/rtf")), RTFPboardType);
}

namespace {

// The parent sets this to "owner" for its child. Its value decides which of the two X11 tests does
// the work and which one skips.
const char *const RoleVariable = "CORVEL_PASTEBOARD_ROLE";

// Runs a program while this process keeps serving the clipboard.
QByteArray runServing(const QString &program, const QStringList &args, int *exitCode)
{
    // Waits in an event loop instead of blocking in waitForFinished: the started program asks this
    // very process for clipboard data, and a blocked process could not answer it.
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started reports an error and emits no finished signal, so both
    // signals have to end the loop.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    process.start(program, args);
    loop.exec();
    // Still running here means that the 30 second guard ended the loop. The killed process then
    // counts as crashed, and the caller gets -1 as its exit code.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace

// The part that runs under its own X server (started by the test below).
TEST(PasteboardX11, OwnerRole)
{
    if (qEnvironmentVariable(RoleVariable) != QLatin1String("owner"))
        GTEST_SKIP() << "runs inside the X server that PasteboardX11.SecondProcessSeesDeclaredTypes starts";
    // Confirms that the platform requested by the parent took effect; on another platform there
    // would be no X selection to read.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Pasteboard *pb = Pasteboard::generalPasteboard();
    CountingOwner owner;
    pb->declareTypesOwner({StringPboardType, RowType}, &owner);
    pb->setStringForType(QStringLiteral("hello from corvel"), StringPboardType);
    const QString listType = QStringLiteral("CVURLStringsPboardType");
    pb->addTypesOwner({listType}, nullptr);
    pb->setPropertyListForType(QVariantList {QStringLiteral("https://example.org/x")}, listType);

    int code = 0;
    // TARGETS is the X11 request for the list of offered formats. It transfers no contents, so the
    // owner must not have been asked afterwards.
    const QByteArray targets = runServing(QStringLiteral("xclip"),
                                          {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-t"), QStringLiteral("TARGETS")},
                                          &code);
    ASSERT_EQ(code, 0);
    std::cout << "TARGETS:\n" << targets.toStdString() << std::endl;
    EXPECT_TRUE(targets.contains("application/x-corvel-CVXMLItemPboardType"));
    EXPECT_TRUE(targets.contains("UTF8_STRING") || targets.contains("text/plain"));
    EXPECT_EQ(owner.asked.value(RowType), 0);

    // Two separate processes fetch the rows one after the other, and both must be served from a
    // single request to the owner.
    for (int round = 0; round < 2; ++round) {
        const QByteArray rows = runServing(QStringLiteral("xclip"),
                                           {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-t"), QStringLiteral("application/x-corvel-CVXMLItemPboardType")},
                                           &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(rows, owner.rows);
    }
    EXPECT_EQ(owner.asked.value(RowType), 1);

    const QByteArray text = runServing(QStringLiteral("xclip"),
                                       {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("-t"), QStringLiteral("UTF8_STRING")},
                                       &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, QByteArray("hello from corvel"));

    // Another process cannot share memory with the pasteboard, so the list has to arrive as a
    // complete XML property list.
    const QByteArray list = runServing(QStringLiteral("xclip"),
                                       {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("-t"), QStringLiteral("application/x-corvel-CVURLStringsPboardType")},
                                       &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(list.contains("<plist")) << list.toStdString();
    EXPECT_TRUE(list.contains("<string>https://example.org/x</string>")) << list.toStdString();
}

TEST(PasteboardX11, SecondProcessSeesDeclaredTypes)
{
    // The child inherits the variable, so this keeps it from starting a further child if the test
    // is selected there.
    if (!qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP() << "inside the child process";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        FAIL() << "needs Xvfb and xclip to start an X server and read its clipboard";

    QProcess child;
    // Starts from the full environment because the child needs the usual settings as well; the two
    // additions select its role and make Qt use X11.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(RoleVariable), QStringLiteral("owner"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A server of the test's own: the window tests start theirs at the same time.
    const QString onXServer = QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR")).filePath(QStringLiteral("tests/support/on_x_server.py"));
    // Everything after the double dash is the command to run on the new server: this executable
    // again, filtered down to the owner test.
    child.start(QStringLiteral("/usr/bin/python3"),
                {onXServer, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=PasteboardX11.OwnerRole")});
    // Longer than the child's own worst case for its readers, which is five runs of at most 30
    // seconds, or 150 seconds.
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Tells a server that did not start apart from a wrong clipboard, so that the failure message
    // points at the right cause.
    if (output.contains(QStringLiteral("Xvfb failed to start")) || output.contains(QStringLiteral("could not connect to display")))
        FAIL() << "no X server could be started:\n" << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a skipped test also exits with 0, but is not counted as
    // passed in this line.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
