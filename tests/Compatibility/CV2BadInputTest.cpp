/*
 * Feeds damaged, odd and very deeply nested property lists to CV2OutlineArchive and checks how
 * each one ends. Loading either throws an exception whose reason names the trouble, or finishes
 * with the faulty part left out and a line in the log, which LogCapture collects. The tests also
 * write outlines back, to check that archived objects stay out of the result and that too deep an
 * outline is reported instead of written. The fixture files are found through the
 * CORVEL_SOURCE_DIR environment variable.
 */
#include "support/LogCapture.h"
#include "Compatibility/CV2ArchiveExtras.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::PropertyListDictionary;
using platform::Ref;

namespace {
// A file that cannot be opened marks the test as failed but does not stop it; the caller then goes
// on with empty data.
QByteArray fixture(const char *name)
{
    QFile file(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Compatibility/fixtures/")
               + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Builds an old-style text property list around the given entries, which go inside the parentheses
// of an array, so several are separated by commas and an empty string makes an empty array. Both
// texts are put in by one arg call, so a percent sign in the first is not taken for a placeholder.
QByteArray withBody(const char *columns, const char *rows)
{
    return QStringLiteral("{ Version = 6; Columns = (%1); \"Root Item\" = { Children = (%2); }; }")
        .arg(QString::fromUtf8(columns), QString::fromUtf8(rows))
        .toUtf8();
}

// Counts rows at every level, not just the top one; an outline without a root item counts as
// empty.
qsizetype rowCount(CVOutline *outline)
{
    return outline->rootItem() ? outline->rootItem()->recursiveChildrenCount() : 0;
}
} // namespace

TEST(CV2BadInput, DamagedFilesAreRefusedAndSmallerFaultsSkippedWithALogLine)
{
    // A case sets either refusal or logged and leaves the other null; which one is set says
    // whether the load is expected to throw.
    struct Case {
        const char *what;
        QByteArray data;
        const char *refusal; // part of the message when refused
        const char *logged;  // part of a log line when read
        // Compared when the file was read; refused cases never get that far.
        qsizetype rows;
    };
    // Cutting a good file in half makes the cut the one fault in the data.
    const QByteArray v6 = fixture("version6.plist");
    // The row counts show how little is lost to a fault. In \"child not a dictionary\" the list
    // holds x and one proper row, and 1 row remains; in \"cells not an array\" the cells go but
    // the row stays. A version of 99999999999 does not fit in 32 bits and is expected to be
    // refused just like one that is not a number.
    const Case cases[] = {
        {"truncated", v6.left(v6.size() / 2), "damaged", nullptr, 0},
        {"empty", QByteArray(), "damaged", nullptr, 0},
        {"not a dictionary", "(1, 2, 3)", "damaged", nullptr, 0},
        {"version as text", "{ Version = six; }", "very old version", nullptr, 0},
        {"version far too large", "{ Version = 99999999999; }", "very old version", nullptr, 0},
        {"unknown column type", withBody("{ Identifier = a; Type = spreadsheet; }", ""), "does not know (\"spreadsheet\")",
         nullptr, 0},
        {"columns not an array", "{ Version = 6; Columns = x; }", nullptr, "\"Columns\": expected an array", 0},
        {"column not a dictionary", withBody("x, { Identifier = a; }", "{ Cols = (t); }"), nullptr, "expected a dictionary", 1},
        {"width of the wrong type", withBody("{ Identifier = a; Width = { w = 1; }; }", ""), nullptr, "\"Width\": expected a number",
         0},
        {"cells not an array", withBody("{ Identifier = a; }", "{ Cols = x; }"), nullptr, "\"Cols\": expected an array", 1},
        {"child not a dictionary", withBody("{ Identifier = a; }", "x, { Cols = (t); }"), nullptr, "\"Children\": expected a dictionary",
         1},
        {"number cell that is no number", withBody("{ Identifier = a; }, { Identifier = n; Type = number; }", "{ Cols = (t, abc); }"),
         nullptr, "not a number", 1},
        {"date cell that is no date", withBody("{ Identifier = a; }, { Identifier = d; Type = date; }", "{ Cols = (t, soon); }"),
         nullptr, "not a date", 1},
        {"member the list lacks", withBody("{ Identifier = a; }, { Identifier = p; Type = enumeration; }", "{ Cols = (t, High); }"),
         nullptr, "'High' is not in the pop-up list; added", 1},
        {"unknown row key", withBody("{ Identifier = a; }", "{ Colour = red; }"), nullptr, "\"row.Colour\": unknown key", 1},
        {"formatter for another type", withBody("{ Identifier = a; Formatter = { Class = NSNumberFormatter; }; }", ""), nullptr,
         "does not fit", 0},
        {"note column that is not there", "{ Version = 6; NoteColumn = nowhere; }", nullptr, "no column 'nowhere'", 0},
        {"page layout that is not data", "{ Version = 6; \"Other Information\" = { \"Page Layout\" = text; }; }", nullptr,
         "\"Page Layout\": not data", 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // A new capture and a new outline for each case, so a log line or row from an earlier case
        // cannot satisfy a later one.
        LogCapture logs;
        auto outline = platform::make<CVOutline>(nullptr);
        try {
            CV2OutlineArchive::loadArchiveData(outline.get(), test.data);
            // Reached when nothing was thrown, which is right only for cases without a refusal
            // text.
            EXPECT_EQ(test.refusal, nullptr) << "read, but should have been refused";
        } catch (const platform::Exception &exception) {
            // Must be an ASSERT, because the next line builds a string from refusal. It ends the
            // whole test, so the cases after an unexpected refusal do not run.
            ASSERT_NE(test.refusal, nullptr) << qPrintable(exception.reason());
            EXPECT_TRUE(exception.reason().contains(QString::fromUtf8(test.refusal))) << qPrintable(exception.reason());
            // The checks below are for outlines that were read, so a refused case ends here.
            continue;
        }
        EXPECT_TRUE(logs.joined().contains(QString::fromUtf8(test.logged))) << qPrintable(logs.joined());
        EXPECT_EQ(rowCount(outline.get()), test.rows);
        // Whatever was read has a note column and an outline column.
        EXPECT_NE(outline->noteColumn(), nullptr);
        EXPECT_NE(outline->outlineColumn(), nullptr);
    }
}

// Loads a file with object references in a cell and in a colour, and an archived page layout, then
// checks that the references are dropped with a log line and the layout is carried through
// untouched.
TEST(CV2BadInput, ArchivedObjectsAreNeverUnarchived)
{
    // A binary property list as a keyed archiver writes them: references to objects.
    const QVariant uid = QVariant::fromValue(platform::PropertyListUID{1});
    // The references stand where plain values belong: twice in the row's cells, one for each
    // column, and once as the gutter colour.
    const PropertyListDictionary plist{
        {QStringLiteral("Version"), qint64(6)},
        {QStringLiteral("Columns"), QVariantList{PropertyListDictionary{{QStringLiteral("Identifier"), QStringLiteral("a")}}.toVariant(),
                                                 PropertyListDictionary{{QStringLiteral("Identifier"), QStringLiteral("n")},
                                                                        {QStringLiteral("Type"), QStringLiteral("number")}}
                                                     .toVariant()}},
        {QStringLiteral("Other Information"),
         PropertyListDictionary{{QStringLiteral("Page Layout"), QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 15)}}.toVariant()},
        {QStringLiteral("GutterColor"), uid},
        {QStringLiteral("Root Item"),
         PropertyListDictionary{{QStringLiteral("Children"),
                                 QVariantList{PropertyListDictionary{{QStringLiteral("Cols"), QVariantList{uid, uid}}}.toVariant()}}}
             .toVariant()},
    };
    const QByteArray data = platform::PropertyListSerialization::dataWithPropertyList(plist.toVariant(),
                                                                                      platform::PropertyListBinaryFormat_v1_0);
    // Stops here if the list could not be serialized, since the load below would then fail for a
    // reason that has nothing to do with references.
    ASSERT_FALSE(data.isEmpty());

    LogCapture logs;
    CV2ArchiveExtras extras;
    auto outline = platform::make<CVOutline>(nullptr);
    CV2OutlineArchive::loadArchiveData(outline.get(), data, &extras);
    EXPECT_TRUE(logs.joined().contains(QStringLiteral("an archived object reference"))) << qPrintable(logs.joined());
    // Both cells of the row were references, yet the row itself is kept.
    EXPECT_EQ(outline->rootItem()->recursiveChildrenCount(), 1);
    bool has = false;
    CVItem *row = outline->rootItem()->firstChild();
    EXPECT_TRUE(row->valueForColumnCreateHasValue(outline->columnAtIndex(2), false, &has).isNone());
    // The reference must not find its way into what is written either, so the key is missing
    // altogether.
    EXPECT_FALSE(CV2OutlineArchive::structurePropertyList(outline.get()).contains(QStringLiteral("GutterColor")));
    // The page layout stays opaque bytes, written back as they came.
    EXPECT_EQ(extras.printInfoArchive.size(), 15);
    // The outline does not carry the page layout; handing the same extras to the writer is what
    // brings it back.
    const PropertyListDictionary written = CV2OutlineArchive::archivePropertyList(outline.get(), &extras);
    EXPECT_EQ(PropertyListDictionary::fromVariant(written.value(QStringLiteral("Other Information")))
                  .value(QStringLiteral("Page Layout"))
                  .toByteArray(),
              extras.printInfoArchive);

    // Without a place to keep it, it is dropped with a log line.
    LogCapture dropped;
    auto other = platform::make<CVOutline>(nullptr);
    // The same data without the extras argument. The load still succeeds, and the loss shows only
    // in the log.
    CV2OutlineArchive::loadArchiveData(other.get(), data);
    EXPECT_TRUE(dropped.joined().contains(QStringLiteral("archived page layout not kept"))) << qPrintable(dropped.joined());
}

// A chain of 200 rows passes through reading, writing and reading again. A chain of 400 is refused
// on reading, and one of 300 built in memory is refused on writing.
TEST(CV2BadInput, DeepOutlinesReadWriteAndReadBackWithinTheFormatsDepth)
{
    // Makes a single chain of rows, one child each, and builds it from the inside out: the leaf
    // comes first and is then wrapped depth - 1 times. A depth of 3 gives r1, holding r0, holding
    // leaf.
    const auto chain = [](int depth) {
        QString rows = QStringLiteral("{ Cols = (leaf); }");
        for (int i = 0; i < depth - 1; ++i)
            rows = QStringLiteral("{ Expanded = Yes; Cols = (r%1); Children = (%2); }").arg(i).arg(rows);
        return withBody("{ Identifier = a; }", rows.toUtf8().constData());
    };
    // Each row nests a dictionary and an array, so 200 rows go a little over 400 levels deep in
    // the file and 400 rows a little over 800.
    constexpr int depth = 200;
    auto outline = platform::make<CVOutline>(nullptr);
    CV2OutlineArchive::loadArchiveData(outline.get(), chain(depth));
    // One row per level, so the total count equals the depth.
    EXPECT_EQ(outline->rootItem()->recursiveChildrenCount(), depth);

    const QByteArray written = CV2OutlineArchive::archiveData(outline.get());
    ASSERT_FALSE(written.isEmpty());
    auto copy = platform::make<CVOutline>(nullptr);
    CV2OutlineArchive::loadArchiveData(copy.get(), written);
    EXPECT_EQ(copy->rootItem()->recursiveChildrenCount(), depth);
    CVItem *last = copy->rootItem()->lastItem();
    bool has = false;
    // Finding the leaf's text in the last row shows that the innermost row came through both
    // passes, not just the right number of rows.
    EXPECT_EQ(last->valueForColumnCreateHasValue(copy->outlineColumn(), false, &has).stringValue(), QStringLiteral("leaf"));

    // Deeper than the format's nesting allows: refused on reading, and a deep
    // outline made here is not written but reported.
    LogCapture logs;
    auto deep = platform::make<CVOutline>(nullptr);
    EXPECT_THROW(CV2OutlineArchive::loadArchiveData(deep.get(), chain(400)), platform::Exception);
    EXPECT_TRUE(logs.joined().contains(QStringLiteral("nested deeper"))) << qPrintable(logs.joined());
    // Starts at the leaf, 200 rows down. Each new item goes below the one before, so the chain
    // ends up 300 deep.
    CVItem *parent = copy->rootItem()->lastItem();
    for (int i = 0; i < 100; ++i) {
        Ref<CVItem> child = copy->newItem();
        parent->addChildItem(child.get());
        // The raw pointer is used after the Ref has gone out of scope, so this relies on the tree
        // keeping the child.
        parent = child.get();
    }
    QString error;
    // Writing reports the trouble through the error string and an empty result, where reading
    // throws.
    EXPECT_TRUE(CV2OutlineArchive::archiveData(copy.get(), nullptr, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("nesting"))) << qPrintable(error);
}
