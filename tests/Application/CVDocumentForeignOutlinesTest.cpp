// Documents opening other programs' outlines: the types are known by their
// extensions, a file read becomes an untitled native document, and a
// damaged file does not open (the Acta report shows as an alert).
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "CVDocumentTestSupport.h"
#include "Importing/CVImportLimits.h"
#include "Importing/ForeignFiles.h"
#include "Model/CVEditorState.h"

#include <map>

using namespace doctest;

namespace {

// Opens other programs' outline files through the shared document controller and checks what the
// user gets: a native untitled outline, a refusal, or an alert. Each test writes its own files
// under the fixture's path with writeFile, then opens them and compares rows, type, file name or
// alert text. The fixture must have registered the document types first, as the lookup by
// extension and the readers depend on that registration. Formats kept as a folder need the folder
// made before the archive inside it is written.
void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    // A failed assertion returns from this helper only, so the calling test runs on without the
    // file. On success the QFile destructor closes the file, so the bytes are on disk before the
    // caller opens it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class ForeignOutlinesFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // In the controller's order: the exchange types, then these (strings files read as property lists).
        const auto factory = [] { return Ref<platform::Document>(platform::make<CVDocument>()); };
        // Both registrations share one factory, so whichever type matches, the controller ends up
        // with a CVDocument.
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(), factory);
        CVDocumentForeignOutlines::registerDocumentTypes(*platform::DocumentController::shared(), factory);
    }
};

} // namespace

TEST_F(ForeignOutlinesFixture, EachForeignFileOpensAsAnUntitledNativeDocument)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    // MORE levels count from 0 and Acta levels from 1, so these two files both hold a single
    // top-level topic.
    writeFile(path(QStringLiteral("Plan.more")), foreign::moreFile({{0, 0, "MORE topic"}}));
    writeFile(path(QStringLiteral("Plan.acta")), foreign::actaFile({{.level = 1, .payload = "Acta topic"}}));
    writeFile(path(QStringLiteral("Info.plist")), "{ Key = Value; }");
    writeFile(path(QStringLiteral("Plan.strings")), "\"Hello\" = \"Bonjour\";");
    writeFile(path(QStringLiteral("Run.sample")), "Call graph:\n    3 main\n");
    // A Concurrence outline is a folder, and its text lies in TextArchive.txtconcur inside; the
    // assertion stops the test if the folder cannot be made.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Plan.concur"))));
    writeFile(path(QStringLiteral("Plan.concur/TextArchive.txtconcur")), "{ coreOutline = { children = ( { text = Node; } ); }; }");
    // Pairs a file with the type its extension must give and the text of the single row it must
    // produce. For the property list that row is the key, and for the sample it is the function
    // name without its count of 3.
    struct Case {
        const char *file;
        QString type;
        QString topic;
    };
    const Case cases[] = {
        {"Plan.more", CVMOREDocumentType, QStringLiteral("MORE topic")},
        {"Plan.acta", CVActaDocumentType, QStringLiteral("Acta topic")},
        {"Info.plist", CVPlistDocumentType, QStringLiteral("Key")},
        {"Plan.strings", CVStringsDocumentType, QStringLiteral("Hello")},
        {"Run.sample", CVSampleDocumentType, QStringLiteral("main")},
        {"Plan.concur", CVConcurrenceDocumentType, QStringLiteral("Node")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromLatin1(c.file));
        // The type is looked up before anything is opened, so a wrong extension mapping shows
        // apart from a reading failure.
        EXPECT_EQ(controller->typeForFile(file), c.type);
        EXPECT_TRUE(controller->readableExtensions().contains(QFileInfo(file).suffix()));
        Ref<CVDocument> doc = open(file, c.type);
        ASSERT_TRUE(doc);
        EXPECT_EQ(rows(doc.get()), QStringList{c.topic});
        // After reading, the document has the native type and no file name, so it keeps no path
        // back to the foreign file.
        EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
        EXPECT_TRUE(doc->fileName().isEmpty());
    }
}

TEST_F(ForeignOutlinesFixture, DamagedFilesDoNotOpenAndACutActaFileOpensWithAnAlert)
{
    writeFile(path(QStringLiteral("bad.more")), "not a MORE file at all, no signature");
    writeFile(path(QStringLiteral("bad.plist")), "<plist><dict><key>");
    writeFile(path(QStringLiteral("bad.sample")), "no call graph");
    // The type is handed over explicitly, so these refusals come from reading the contents and not
    // from a failed type lookup.
    EXPECT_FALSE(open(path(QStringLiteral("bad.more")), CVMOREDocumentType));
    EXPECT_FALSE(open(path(QStringLiteral("bad.plist")), CVPlistDocumentType));
    EXPECT_FALSE(open(path(QStringLiteral("bad.sample")), CVSampleDocumentType));

    const QByteArray acta = foreign::actaFile({{.level = 1, .payload = "Kept"}, {.level = 1, .payload = "Cut short"}});
    // Dropping the last 10 bytes damages the second record while the first stays whole, which is
    // why exactly one row is expected below.
    writeFile(path(QStringLiteral("cut.acta")), acta.left(acta.size() - 10));
    // Must exist before the file is opened, because the alert is raised during the open and is
    // collected here.
    ScriptedUser user;
    Ref<CVDocument> doc = open(path(QStringLiteral("cut.acta")), CVActaDocumentType);
    ASSERT_TRUE(doc);
    EXPECT_EQ(rows(doc.get()), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(user.alertTitles, QStringList{QStringLiteral("Error loading ACTA file")});
}

TEST_F(ForeignOutlinesFixture, FilesNestedPastTheImportBoundDoNotOpenAndSayWhy)
{
    // One row a level deeper than the last, a level past the bound; and the
    // same nesting just within it, which opens whole (once: a thousand levels
    // take their time to open).
    const auto files = [](int levels) {
        QList<foreign::MORETopic> more;
        QList<foreign::ActaRecord> acta;
        QByteArray sample = "Call graph:\n", plist, concur;
        for (int i = 0; i < levels; ++i) {
            more.append({i, 0, "r"});
            acta.append({.level = i + 1, .payload = "r"});
            sample += QByteArray(4 + 2 * i, ' ') + "1 r\n";
            plist += "{r=";
            concur += "{text=r;children=(";
        }
        plist += "x";
        for (int i = 0; i < levels; ++i) {
            plist += ";}";
            concur += ");}";
        }
        return std::map<QString, QByteArray>{
            {QStringLiteral("more"), foreign::moreFile(more)},
            {QStringLiteral("acta"), foreign::actaFile(acta)},
            {QStringLiteral("sample"), sample},
            {QStringLiteral("plist"), plist},
            {QStringLiteral("concur"), "{coreOutline={children=(" + concur + ");};}"},
        };
    };
    platform::DocumentController *controller = platform::DocumentController::shared();
    for (const int levels : {CVImportLimits::MaxDepth, CVImportLimits::MaxDepth + 1}) {
        for (const auto &[extension, data] : files(levels)) {
            // At the bound itself only the sample file runs; one level past it, all five formats
            // do.
            if (levels <= CVImportLimits::MaxDepth && extension != QLatin1String("sample"))
                continue;
            SCOPED_TRACE(QStringLiteral("%1 levels of %2").arg(levels).arg(extension).toStdString());
            QString file = path(QStringLiteral("deep%1.%2").arg(levels).arg(extension));
            if (extension == QLatin1String("concur")) {
                ASSERT_TRUE(QDir().mkpath(file));
                writeFile(file + QStringLiteral("/TextArchive.txtconcur"), data);
            } else {
                writeFile(file, data);
            }
            // A new one for each file, so the count of one alert below cannot include an earlier
            // file's.
            ScriptedUser user;
            platform::Document *opened = controller->openDocumentWithContentsOfFileDisplay(file, false);
            if (levels <= CVImportLimits::MaxDepth) {
                auto *doc = dynamic_cast<CVDocument *>(opened);
                ASSERT_TRUE(doc) << controller->lastOpenError().toStdString();
                // The chain has one row per level, so the depth equals the level count only if no
                // row was dropped or flattened.
                EXPECT_EQ(doc->outline()->rootItem()->maximumDepth(0), levels);
                EXPECT_TRUE(user.alertMessages.isEmpty());
                doc->close();
                continue;
            }
            EXPECT_FALSE(opened);
            // This has to be an assertion that stops the test, since first() on an empty list is
            // not allowed.
            ASSERT_EQ(user.alertMessages.size(), 1);
            EXPECT_TRUE(user.alertMessages.first().contains(CVImportLimits::tooDeepReason()))
                << user.alertMessages.first().toStdString();
        }
    }
}
