#include "XMLTestSupport.h"

#include "support/OutlineFixture.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FilePrefetch.h"
#include "XML/CVOutlineDocumentXML.h"
#include "Varn/Style/VSIdentifierRegistry.h"

#include <memory>

#include <thread>

// A file named at launch is parsed up to its rows on the thread that reads
// it, while the application starts; the importer then handed those very
// bytes takes the parse instead of parsing again. Whatever comes of it must
// be what parsing on the spot gives: the outline, refusals and their reasons.
namespace {

using namespace xmltest;

struct Outcome {
    QByteArray written; // the outline as the writer writes it, when read
    QString reason;     // the refusal, or what loading raised
    QStringList logged;
};

Outcome read(const QByteArray &bytes, bool discardStyles = false)
{
    Outcome outcome;
    LogCapture log;
    auto outline = make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, discardStyles);
    try {
        if (importer.loadXMLRepresentation(bytes))
            outcome.written = CVOutlineXML::xmlRepresentation(outline.get());
        else
            outcome.reason = importer.failureReason();
    } catch (const platform::Exception &e) {
        outcome.reason = QStringLiteral("raised: ") + e.reason();
    }
    outcome.logged = log.lines;
    return outcome;
}

void prepareOnAnotherThread(const QByteArray &bytes)
{
    std::thread reader([&bytes] { CVXMLImporter::prepareRead(bytes); });
    reader.join();
}

// The outline read in one go from a copy, then the bytes themselves parsed ahead.
Outcome inOneGoThenPrepared(const QByteArray &bytes)
{
    const Outcome inOneGo = read(QByteArray(bytes.constData(), bytes.size()));
    prepareOnAnotherThread(bytes);
    return inOneGo;
}

class CVPreparedReadTest : public ::testing::Test {
protected:
    void TearDown() override { CVXMLImporter::discardPreparedReads(); }
};

TEST_F(CVPreparedReadTest, TheParseMadeOnAnotherThreadReadsTheSameOutline)
{
    for (const auto shape : {corvel::fixture::Shape::Plain, corvel::fixture::Shape::Rich}) {
        SCOPED_TRACE(shape == corvel::fixture::Shape::Rich ? "rich" : "plain");
        const QByteArray bytes = corvel::fixture::outlineXML(600, corvel::fixture::Compression::Flat, shape);
        const Outcome onTheSpot = read(QByteArray(bytes.constData(), bytes.size()));
        ASSERT_FALSE(onTheSpot.written.isEmpty()) << onTheSpot.reason.toStdString();

        prepareOnAnotherThread(bytes);
        ASSERT_TRUE(CVXMLImporter::hasPreparedRead(bytes));
        // Equal bytes elsewhere are not the bytes parsed: read on the spot.
        const QByteArray copy(bytes.constData(), bytes.size());
        EXPECT_FALSE(CVXMLImporter::hasPreparedRead(copy));
        EXPECT_EQ(read(copy).written, onTheSpot.written);
        ASSERT_TRUE(CVXMLImporter::hasPreparedRead(bytes));

        const Outcome prepared = read(bytes);
        EXPECT_FALSE(CVXMLImporter::hasPreparedRead(bytes)); // taken once
        EXPECT_EQ(prepared.written, onTheSpot.written);
        EXPECT_EQ(prepared.logged, onTheSpot.logged);
    }
}

// Files the parse refuses, or that only loading refuses (which the parse
// notes), or that go the whole-tree way: the same outcome, message and log
// lines whether or not the launch's thread saw them first.
TEST_F(CVPreparedReadTest, RefusalsAndOtherRoadsGiveTheSameOutcome)
{
    const QByteArray good = corvel::fixture::outlineXML(300);
    const auto atTheEnd = [&](const QByteArray &inserted) {
        return QByteArray(good).replace("</outline>", inserted + "</outline>");
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", good.left(good.size() * 2 / 3)},
        {"a character XML cannot carry", QByteArray(good).replace(good.indexOf("<lit>") + 5, 1, "\x01")},
        {"a named style without an identifier", atTheEnd("<named-styles><named-style name=\"Plain\"/></named-styles>")},
        {"another format's identifier", QByteArray(good).replace("DTD OUTLINE 3.0", "DTD OUTLINE 9.0")},
        {"formatted dates", QByteArray(good).replace("<outline", "<?cv-date-format formatted?>\n<outline")},
        {"compressed", platform::compressedDataWithGzipHeaderCompressionLevel(good, true, -1)},
        {"not XML", QByteArray(4096, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome onTheSpot = read(QByteArray(c.bytes.constData(), c.bytes.size()));
        prepareOnAnotherThread(c.bytes);
        const Outcome prepared = read(c.bytes);
        EXPECT_FALSE(CVXMLImporter::hasPreparedRead(c.bytes));
        EXPECT_EQ(prepared.reason, onTheSpot.reason);
        EXPECT_EQ(prepared.written, onTheSpot.written);
        EXPECT_EQ(prepared.logged, onTheSpot.logged);
    }
}

// An importer that discards styles never reads the named styles a
// prepared parse noted as lacking what loading needs: it reads the file.
TEST_F(CVPreparedReadTest, AnImporterDiscardingStylesReadsWhatThePreparedParseNoted)
{
    const QByteArray bytes = QByteArray(corvel::fixture::outlineXML(50))
                                 .replace("</outline>", "<named-styles><named-style name=\"Plain\"/></named-styles></outline>");
    const Outcome onTheSpot = read(QByteArray(bytes.constData(), bytes.size()), true);
    ASSERT_FALSE(onTheSpot.written.isEmpty()) << onTheSpot.reason.toStdString();
    prepareOnAnotherThread(bytes);
    ASSERT_TRUE(CVXMLImporter::hasPreparedRead(bytes));
    EXPECT_EQ(read(bytes, true).written, onTheSpot.written);
    EXPECT_FALSE(CVXMLImporter::hasPreparedRead(bytes));

    // One nobody takes goes with the launch's other reads.
    prepareOnAnotherThread(bytes);
    CVXMLImporter::discardPreparedReads();
    EXPECT_FALSE(CVXMLImporter::hasPreparedRead(bytes));
}

// A file named at launch may show before all its rows are made: its read
// stops once the rows read fill the first window and is taken up later. The
// outline is then the one read in one go, to the byte written.
TEST_F(CVPreparedReadTest, AReadPausedAfterItsFirstRowsEndsInTheSameOutline)
{
    for (const auto shape : {corvel::fixture::Shape::Plain, corvel::fixture::Shape::Rich}) {
        SCOPED_TRACE(shape == corvel::fixture::Shape::Rich ? "rich" : "plain");
        const QByteArray bytes = corvel::fixture::outlineXML(600, corvel::fixture::Compression::Flat, shape);
        const Outcome inOneGo = read(QByteArray(bytes.constData(), bytes.size()));
        ASSERT_FALSE(inOneGo.written.isEmpty()) << inOneGo.reason.toStdString();

        prepareOnAnotherThread(bytes);
        LogCapture log;
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.setPauseAfterShownRows(4);
        ASSERT_TRUE(importer.loadXMLRepresentation(bytes)) << importer.failureReason().toStdString();
        ASSERT_TRUE(importer.hasRemainingRows());
        // Collapsed rows: one line each.
        EXPECT_EQ(outline->rootItem()->children().size(), 4u);
        importer.readRemainingRows();
        EXPECT_FALSE(importer.hasRemainingRows());
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
        EXPECT_EQ(log.lines, inOneGo.logged);
    }
}

// Saved scrolled down, a window shows the lines below its scroll position: the
// read pauses once the rows read cover it, taking each line at its smallest
// height, plus a screen. Past every line of the outline it reads every line
// (the top rows, all collapsed) first.
// Corvel writes an attachments list into every file; without entries it
// holds nothing to wait for.
TEST_F(CVPreparedReadTest, AReadSavedScrolledDownPausesBelowItsScrollPosition)
{
    // Collapsed rows (one line each), so lines are top rows.
    const QByteArray plain = corvel::fixture::outlineXML(1200);
    const auto saved = [&plain](const char *editor) {
        return QByteArray(plain).replace("  <columns>", QByteArray("  <attachments/>\n  ") + editor + "\n  <columns>");
    };
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype topRowsFirst; // 0: read whole
    } cases[] = {
        {"not scrolled", saved("<editor/>"), 4},
        {"scrolled 50 points", saved("<editor scroll-position=\"{0, 50}\"/>"), 5 + 4},
        {"scrolled 101 points", saved("<editor scroll-position=\"{120, 101}\"/>"), 11 + 4},
        {"scrolled past every line", saved("<editor scroll-position=\"{0, 1e9}\"/>"), 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, plain) << "the case changes the file";
        const Outcome inOneGo = inOneGoThenPrepared(c.bytes);
        ASSERT_FALSE(inOneGo.written.isEmpty()) << inOneGo.reason.toStdString();
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.setPauseAfterShownRows(4, 10);
        ASSERT_TRUE(importer.loadXMLRepresentation(c.bytes)) << importer.failureReason().toStdString();
        ASSERT_EQ(importer.hasRemainingRows(), c.topRowsFirst > 0);
        if (c.topRowsFirst > 0) {
            EXPECT_EQ(qsizetype(outline->rootItem()->children().size()), c.topRowsFirst);
            importer.readRemainingRows();
        }
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
    }
}

qsizetype rowsBelow(const CVItem *row)
{
    qsizetype rows = 0;
    for (const auto &child : row->children())
        rows += 1 + rowsBelow(child.get());
    return rows;
}

bool anyChildrenStillToRead(const CVItem *row)
{
    for (const auto &child : row->children())
        if (child->childrenStillToRead() || anyChildrenStillToRead(child.get()))
            return true;
    return false;
}

// Rows hidden in collapsed rows are no lines of the first frame: the read passes
// them and makes them once taken up again, in the file's order, or at once for
// a row a window is about to show. Either way the outline ends as the one read
// in one go, to the byte written and the identifiers rows hold. Where two rows
// hold one identifier, the first (here a hidden one) keeps it: such a file is
// read as before, every row of the first screen whole.
TEST_F(CVPreparedReadTest, RowsHiddenInCollapsedRowsAreMadeAfterTheFirstRows)
{
    // 75 top rows, collapsed, each holding 39 rows on three levels: what was
    // read ahead spans several pieces, and the file many pages.
    const QByteArray plain = corvel::fixture::outlineXML(3000);
    const auto saved = [&plain](const char *editor) {
        return QByteArray(plain).replace("  <columns>", QByteArray("  <attachments/>\n  ") + editor + "\n  <columns>");
    };
    const QByteArray scrolledToTheEnd = saved("<editor scroll-position=\"{0, 1e9}\"/>");
    QString hidden, later;
    {
        auto whole = make<CVOutline>(nullptr);
        CVXMLImporter importer(whole.get(), nullptr, false, false);
        ASSERT_TRUE(importer.loadXMLRepresentation(plain)) << importer.failureReason().toStdString();
        ASSERT_EQ(whole->rootItem()->children().size(), 75u);
        ASSERT_EQ(rowsBelow(whole->rootItem()), 3000);
        hidden = whole->rootItem()->children().at(1)->children().at(2)->identifier();
        later = whole->rootItem()->children().at(7)->identifier();
    }
    ASSERT_FALSE(hidden.isEmpty());
    ASSERT_FALSE(later.isEmpty());
    QByteArray repeated = scrolledToTheEnd;
    repeated.replace(QByteArray("id=\"") + later.toUtf8() + '"', QByteArray("id=\"") + hidden.toUtf8() + '"');
    ASSERT_NE(repeated, scrolledToTheEnd);

    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype topRowsFirst;
        bool passesHiddenRows;
    } cases[] = {
        {"not scrolled", saved("<editor/>"), 4, true},
        {"scrolled past every line", scrolledToTheEnd, 75, true},
        {"an identifier held twice", repeated, 75, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool oneMadeFirst : {false, true}) {
            SCOPED_TRACE(oneMadeFirst ? "a row made whole ahead of the rest" : "in the file's order");
            // Identifiers made for rows that lose theirs come in the same order in both reads.
            const auto counting = [](CVOutline *outline) {
                auto made = std::make_shared<int>(0);
                outline->identifierRegistry()->setIdentifierGenerator([made] { return QStringLiteral("made%1").arg(++*made); });
            };
            Outcome inOneGo;
            {
                LogCapture log;
                auto whole = make<CVOutline>(nullptr);
                counting(whole.get());
                CVXMLImporter importer(whole.get(), nullptr, false, false);
                ASSERT_TRUE(importer.loadXMLRepresentation(QByteArray(c.bytes.constData(), c.bytes.size())));
                inOneGo.written = CVOutlineXML::xmlRepresentation(whole.get());
                inOneGo.logged = log.lines;
                CVItem *holder = whole->itemForIdentifier(hidden);
                ASSERT_NE(holder, nullptr);
                EXPECT_EQ(holder->parent()->parent(), whole->rootItem()) << "the hidden row keeps its identifier";
            }
            // The read alone holds the file's bytes: it gives back those it has passed.
            QByteArray bytes(c.bytes.constData(), c.bytes.size());
            prepareOnAnotherThread(bytes);
            Ref<platform::FileWrapper> file = platform::FileWrapper::createRegularFileWithContents(bytes);
            bytes = QByteArray();
            LogCapture log;
            auto outline = make<CVOutline>(nullptr);
            counting(outline.get());
            CVXMLImporter importer(outline.get(), nullptr, false, false);
            importer.setPauseAfterShownRows(4, 10);
            ASSERT_TRUE(importer.loadXMLDocumentFromFileWrapper(file.get())) << importer.failureReason().toStdString();
            file = nullptr;
            CVItem *root = outline->rootItem();
            // Read whole before its first frame, as the whole outline's lines are.
            ASSERT_EQ(importer.hasRemainingRows(), c.passesHiddenRows || c.topRowsFirst < 75);
            ASSERT_EQ(qsizetype(root->children().size()), c.topRowsFirst);
            for (const auto &top : root->children()) {
                EXPECT_EQ(top->childrenStillToRead(), c.passesHiddenRows);
                EXPECT_EQ(top->children().empty(), c.passesHiddenRows);
            }
            EXPECT_EQ(rowsBelow(root), c.passesHiddenRows ? c.topRowsFirst : c.topRowsFirst * 40);
            if (oneMadeFirst && c.passesHiddenRows) {
                CVItem *ahead = root->children().at(size_t(c.topRowsFirst) * 2 / 3).get();
                outline->readChildrenStillToRead(ahead);
                EXPECT_FALSE(ahead->childrenStillToRead());
                EXPECT_EQ(rowsBelow(ahead), 39);
                EXPECT_FALSE(anyChildrenStillToRead(ahead));
            }
            importer.readRemainingRows();
            EXPECT_FALSE(importer.hasRemainingRows());
            EXPECT_EQ(rowsBelow(root), 3000);
            EXPECT_FALSE(anyChildrenStillToRead(root));
            CVItem *holder = outline->itemForIdentifier(hidden);
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->parent()->parent(), root) << "the hidden row keeps its identifier";
            EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
            EXPECT_EQ(log.lines, inOneGo.logged);
        }
    }
}

// Taken up later, the read gives the memory of the file's bytes it has passed
// back to the system where nothing else holds them: the outline is the same,
// and bytes the caller keeps are left as they were.
TEST_F(CVPreparedReadTest, APausedReadOfAFileEndsInTheSameOutlineWhoeverHoldsItsBytes)
{
    for (const auto shape : {corvel::fixture::Shape::Plain, corvel::fixture::Shape::Rich}) {
        SCOPED_TRACE(shape == corvel::fixture::Shape::Rich ? "rich" : "plain");
        // Large enough for its bytes to span many pages.
        const QByteArray original = corvel::fixture::outlineXML(6000, corvel::fixture::Compression::Flat, shape);
        const Outcome inOneGo = read(original);
        ASSERT_FALSE(inOneGo.written.isEmpty()) << inOneGo.reason.toStdString();
        for (const bool callerKeepsTheFile : {false, true}) {
            SCOPED_TRACE(callerKeepsTheFile ? "the caller keeps the file" : "the read alone holds the file");
            QByteArray bytes(original.constData(), original.size());
            prepareOnAnotherThread(bytes);
            Ref<platform::FileWrapper> file = platform::FileWrapper::createRegularFileWithContents(bytes);
            bytes = QByteArray();
            LogCapture log;
            auto outline = make<CVOutline>(nullptr);
            CVXMLImporter importer(outline.get(), nullptr, false, false);
            importer.setPauseAfterShownRows(4);
            ASSERT_TRUE(importer.loadXMLDocumentFromFileWrapper(file.get())) << importer.failureReason().toStdString();
            ASSERT_TRUE(importer.hasRemainingRows());
            if (!callerKeepsTheFile)
                file = nullptr;
            importer.readRemainingRows();
            EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
            EXPECT_EQ(log.lines, inOneGo.logged);
            if (callerKeepsTheFile)
                EXPECT_EQ(file->regularFileContents(), original);
        }
    }
}

// Saved hoisted, a window shows only the rows below its hoisted rows: the read
// pauses once it holds them all, each read whole with the top row holding it,
// and the outline is hoisted to them already. With sorting postponed, nothing
// moves the rows read, which are marked for sorting as the whole read marks
// them. Either way it ends in the outline read in one go.
TEST_F(CVPreparedReadTest, AReadSavedHoistedOrWithSortingPostponedPausesOnWhatItsWindowShowsFirst)
{
    // Collapsed rows (one line each), so lines are top rows.
    const QByteArray plain = corvel::fixture::outlineXML(1200);
    auto whole = make<CVOutline>(nullptr);
    {
        CVXMLImporter importer(whole.get(), nullptr, false, false);
        ASSERT_TRUE(importer.loadXMLRepresentation(plain)) << importer.failureReason().toStdString();
    }
    const auto topRow = [&whole](int index) { return whole->rootItem()->children().at(size_t(index)).get(); };
    ASSERT_GT(whole->rootItem()->children().size(), 20u);
    CVItem *parent = topRow(12)->children().at(1).get();
    ASSERT_FALSE(parent->children().empty()) << "the hoisted row shows rows";
    const QString inside = parent->identifier();
    const QString later = topRow(16)->identifier();
    const auto withBeforeColumns = [&plain](const QByteArray &text) {
        return QByteArray(plain).replace("  <columns>", "  <attachments/>\n" + text + "  <columns>");
    };
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype topRowsFirst;
        QStringList hoisted;
        bool postponed;
    } cases[] = {
        {"hoisted to a row inside a top row", withBeforeColumns("<editor><hoisted-rows ids=\"" + inside.toUtf8() + "\"/></editor>\n"),
         13, {inside}, false},
        // A position within the hoisted rows, which are all read by then.
        {"hoisted and scrolled down", withBeforeColumns("<editor scroll-position=\"{0, 9000}\"><hoisted-rows ids=\"" + inside.toUtf8() + "\"/></editor>\n"),
         13, {inside}, false},
        {"hoisted twice, the second later in the file",
         withBeforeColumns("<editor><hoisted-rows ids=\"" + inside.toUtf8() + " " + later.toUtf8() + "\"/></editor>\n"), 17,
         {inside, later}, false},
        {"sorting postponed", QByteArray(plain).replace("<outline ", "<?cv-items-need-sorting postpone?>\n<outline "), 4, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, plain) << "the case changes the file";
        const Outcome inOneGo = inOneGoThenPrepared(c.bytes);
        ASSERT_FALSE(inOneGo.written.isEmpty()) << inOneGo.reason.toStdString();
        LogCapture log;
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.setPauseAfterShownRows(4, 10);
        ASSERT_TRUE(importer.loadXMLRepresentation(c.bytes)) << importer.failureReason().toStdString();
        ASSERT_TRUE(importer.hasRemainingRows());
        EXPECT_EQ(qsizetype(outline->rootItem()->children().size()), c.topRowsFirst);
        QStringList hoisted;
        for (CVItem *row : outline->hoistedItems())
            hoisted.append(row->identifier());
        EXPECT_EQ(hoisted, c.hoisted);
        if (!c.hoisted.isEmpty()) {
            const CVItem *shown = outline->hoistedRootItem();
            const CVItem *shownWhole = whole->itemForIdentifier(c.hoisted.last());
            ASSERT_TRUE(shownWhole);
            EXPECT_EQ(shown->children().size(), shownWhole->children().size());
        }
        EXPECT_EQ(outline->userPostponedSorting(), c.postponed);
        if (c.postponed)
            EXPECT_TRUE(outline->rootItem()->children().front()->childrenNeedSorting());
        importer.readRemainingRows();
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
        EXPECT_EQ(log.lines, inOneGo.logged);
    }
}

// Sorted at once, a list's first rows could be anywhere in it: the read pauses
// only once every list a window shows is made (the top rows, the children of
// an expanded row), in their sorted order, passing the rows hidden in
// collapsed rows; once whole, the outline is the one a whole read makes.
TEST_F(CVPreparedReadTest, AReadSortedAtOnceMakesEveryShownListBeforeItsFirstRows)
{
    // 75 top rows, collapsed, each holding 39 rows on three levels; costs at random.
    QByteArray sorted = corvel::fixture::outlineXML(3000);
    sorted.replace("<outline ", "<?cv-items-need-sorting immediately?>\n<outline ");
    sorted.replace("<column id=\"fxnumber000\" type=\"number\"", "<column id=\"fxnumber000\" type=\"number\" sort=\"descending\"");
    const auto identifiers = [](const CVItem *row) {
        QStringList ids;
        for (const auto &child : row->children())
            ids.append(child->identifier());
        return ids;
    };
    const struct {
        const char *name;
        QByteArray bytes;
        const char *expanded; // a top row shown with its children, or none
    } cases[] = {
        {"every row collapsed", sorted, nullptr},
        {"a top row late in the file expanded",
         QByteArray(sorted).replace("<item id=\"r00000001uo\"", "<item expanded=\"yes\" id=\"r00000001uo\""), "r00000001uo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, corvel::fixture::outlineXML(3000));
        auto whole = make<CVOutline>(nullptr);
        Outcome inOneGo;
        {
            LogCapture log;
            CVXMLImporter importer(whole.get(), nullptr, false, false);
            ASSERT_TRUE(importer.loadXMLRepresentation(QByteArray(c.bytes.constData(), c.bytes.size())));
            inOneGo.written = CVOutlineXML::xmlRepresentation(whole.get());
            inOneGo.logged = log.lines;
        }
        ASSERT_EQ(whole->rootItem()->children().size(), 75u);
        ASSERT_NE(whole->rootItem()->children().front()->identifier(), u"r0000000000") << "the sort moved no row";
        prepareOnAnotherThread(c.bytes);
        LogCapture log;
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.setPauseAfterShownRows(4, 10);
        ASSERT_TRUE(importer.loadXMLRepresentation(c.bytes)) << importer.failureReason().toStdString();
        ASSERT_TRUE(importer.hasRemainingRows()) << "read whole before its first frame";
        CVItem *root = outline->rootItem();
        EXPECT_EQ(identifiers(root), identifiers(whole->rootItem()));
        if (c.expanded) {
            const CVItem *shown = outline->itemForIdentifier(QString::fromLatin1(c.expanded));
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(shown->children().empty());
            EXPECT_EQ(identifiers(shown), identifiers(whole->itemForIdentifier(QString::fromLatin1(c.expanded))));
        }
        EXPECT_LT(rowsBelow(root), 3000 / 2) << "the rows hidden in collapsed rows were made";
        // A row a view makes whole ahead of the rest has its children in order at once: a
        // sort left for the view to do would be the user's change.
        CVItem *ahead = root->children().at(40).get();
        ASSERT_TRUE(ahead->childrenStillToRead());
        outline->readChildrenStillToRead(ahead);
        EXPECT_EQ(identifiers(ahead), identifiers(whole->itemForIdentifier(ahead->identifier())));
        EXPECT_FALSE(ahead->childrenNeedSorting());
        importer.readRemainingRows();
        EXPECT_FALSE(importer.hasRemainingRows());
        EXPECT_FALSE(anyChildrenStillToRead(root));
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
        EXPECT_EQ(log.lines, inOneGo.logged);
    }
}

// Read in one go from a file it reads lazily, the wrapper hands its bytes to the
// read and keeps none, so the read gives back those it has passed: the outline
// is the one read from bytes held elsewhere, and the wrapper, asked again,
// reads its file again.
TEST_F(CVPreparedReadTest, AWholeReadOfAFileTheWrapperReadsEndsInTheSameOutline)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "parsed ahead" : "parsed on the spot");
        const QByteArray original = corvel::fixture::outlineXML(6000, corvel::fixture::Compression::Flat, corvel::fixture::Shape::Rich);
        const Outcome inOneGo = read(original);
        ASSERT_FALSE(inOneGo.written.isEmpty()) << inOneGo.reason.toStdString();
        const QString path = folder.filePath(QStringLiteral("big.cv3"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(original), original.size());
        out.close();
        if (prepared) {
            // As at launch: read and parsed on a thread of its own, taken by the wrapper.
            platform::FilePrefetch::setPreparation(&CVXMLImporter::prepareRead);
            platform::FilePrefetch::start(path, 0);
        }
        Ref<platform::FileWrapper> file = platform::FileWrapper::createWithPath(path);
        ASSERT_TRUE(file);
        LogCapture log;
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        const bool loaded = importer.loadXMLDocumentFromFileWrapper(file.get());
        platform::FilePrefetch::setPreparation(nullptr); // the read it was for has ended
        ASSERT_TRUE(loaded) << importer.failureReason().toStdString();
        EXPECT_FALSE(importer.hasRemainingRows());
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
        EXPECT_EQ(log.lines, inOneGo.logged);
        EXPECT_FALSE(platform::FilePrefetch::isPending(path));
        EXPECT_EQ(file->regularFileContents(), original);
    }
}

// Not paused where the rows read first are not what the window shows first,
// or the end of the read needs every row, or nothing was parsed ahead.
TEST_F(CVPreparedReadTest, AReadThatNeedsEveryRowFirstIsNotPaused)
{
    const QByteArray plain = corvel::fixture::outlineXML(300);
    const auto withBeforeColumns = [&plain](const QByteArray &text) {
        QByteArray changed = plain;
        changed.replace("  <columns>", text + "  <columns>");
        return changed;
    };
    // Sorted at once by the cost, which sums up the rows below: a top row's cost needs them all.
    QByteArray sortingBySums = plain;
    sortingBySums.replace("<outline ", "<?cv-items-need-sorting immediately?>\n<outline ");
    sortingBySums.replace("<column id=\"fxnumber000\" type=\"number\"",
                          "<column id=\"fxnumber000\" type=\"number\" sort=\"descending\" summary=\"sum\"");
    QByteArray sortingHoisted = withBeforeColumns("<editor><hoisted-rows ids=\"r0000000040\"/></editor>\n");
    sortingHoisted.replace("<outline ", "<?cv-items-need-sorting immediately?>\n<outline ");
    sortingHoisted.replace("<column id=\"fxnumber000\" type=\"number\"", "<column id=\"fxnumber000\" type=\"number\" sort=\"descending\"");
    const struct {
        const char *name;
        QByteArray bytes;
        bool prepared;
    } cases[] = {
        {"parsed on the spot", plain, false},
        {"a hoisted row the file does not hold", withBeforeColumns("<editor><hoisted-rows ids=\"r0000000200\"/></editor>\n"), true},
        {"scrolled down, no line height given", withBeforeColumns("<editor scroll-position=\"{0, 4000}\"/>\n"), true},
        {"attachments listed", withBeforeColumns("<attachments><attachment id=\"a1\" file=\"a.png\"/></attachments>\n"), true},
        {"sorting at once by sums of the rows below", sortingBySums, true},
        {"sorting at once, hoisted", sortingHoisted, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepared)
            ASSERT_NE(c.bytes, plain) << "the case changes the file";
        const Outcome inOneGo = read(QByteArray(c.bytes.constData(), c.bytes.size()));
        ASSERT_FALSE(inOneGo.written.isEmpty()) << inOneGo.reason.toStdString();
        if (c.prepared)
            prepareOnAnotherThread(c.bytes);
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.setPauseAfterShownRows(4);
        ASSERT_TRUE(importer.loadXMLRepresentation(c.bytes)) << importer.failureReason().toStdString();
        EXPECT_FALSE(importer.hasRemainingRows());
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), inOneGo.written);
    }
}

} // namespace
