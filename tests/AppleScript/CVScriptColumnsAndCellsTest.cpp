/*
 * Google Test cases that drive an outline document through script commands and specifier strings,
 * then check the model, the undo manager and the exact error texts. Every test starts with a new
 * two-row document, and paths for its columns and cells are built from that document's own
 * specifier. Columns are mostly added straight to the model, while the change under test goes
 * through run, set or get. Refused requests go through failure, which yields the message;
 * lastErrorNumber is read right after it, before another request can replace it.
 */
#include "ScriptTestSupport.h"

#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVNumberFormatter.h"
#include "Model/Summaries/CVSummary.h"

#include <unistd.h>

namespace {

using namespace scripttest;
using Position = CVScriptLocation::Position;

// Holds the document under test and its specifier, and turns column pointers into the paths that
// scripts use. Tests can therefore act by path and check the same column by pointer.
class CVScriptColumns : public ScriptFixture {
protected:
    // The order matters: the base fixture is ready before a document is opened, and the specifier
    // is taken from the opened document.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        doc = openDocument({QStringLiteral("r1"), QStringLiteral("r2")});
        d = docSpec(doc.get());
    }
    // Adds the column without a script command, then empties the whole undo stack, so that later
    // checks of canUndo or the action name see just what the test's own commands record. The local
    // reference ends on return; the raw pointer relies on the outline holding the column.
    CVColumn *addColumn(int type, const QString &title)
    {
        auto column = platform::make<CVColumn>(type, doc->outline(), QString());
        column->setTitle(title);
        doc->outline()->addColumn(column.get());
        doc->undoManager()->removeAllActions();
        return column.get();
    }
    // Addresses the column by identifier rather than position, so the path still finds it after a
    // move has changed its index.
    QString columnSpec(CVColumn *column) const
    {
        return d + QStringLiteral("/columns[id \"%1\"]").arg(column->identifier());
    }
    // Rows count from 1 as in scripts: row 1 here is children().at(0) in the model.
    QString cellSpec(int row, CVColumn *column) const
    {
        // Passing both values to one arg call fills them in together, so a percent sign in an
        // identifier is not taken for a second placeholder.
        return d + QStringLiteral("/children[%1]/cells[id \"%2\"]").arg(QString::number(row), column->identifier());
    }
    QStringList titles() const
    {
        QStringList out;
        for (CVColumn *column : doc->outline()->columns())
            out << column->label();
        return out;
    }

    // Keeps the document alive for the whole test; the raw column pointers used by the tests
    // depend on it.
    Ref<CVDocument> doc;
    QString d;
};

TEST_F(CVScriptColumns, MovesOfColumnsAreDoneAtOnceWithoutTheTimer)
{
    // Taken before columns are added, because a new document already has some of its own. The
    // three additions get the indexes base, base + 1 and base + 2.
    const qsizetype base = doc->outline()->columnCount();
    CVColumn *c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = addColumn(0, QStringLiteral("C%1").arg(i));
    const QStringList start = titles();
    // The first of the added columns to after the last: it ends last.
    run(QStringLiteral("move"), columnSpec(c[0]), {{QStringLiteral("ToLocation"), location(Position::End, d + "/columns")}});
    EXPECT_EQ(titles().last(), QStringLiteral("C0"));
    // The moved column leaves its old place before it counts as last: C0, C1, C2 becomes C1, C2,
    // C0, so its index is base + 2 and not base + 3.
    EXPECT_EQ(doc->outline()->indexOfColumn(c[0]), base + 2);
    // The undo group must already be settled when the command returns, with no timer left to close
    // it later.
    EXPECT_FALSE(CVScriptCommand::hasPendingUndoGroupTimer());
    run(QStringLiteral("move"), columnSpec(c[0]), {{QStringLiteral("ToLocation"), location(Position::Beginning, d + "/columns")}});
    EXPECT_EQ(doc->outline()->indexOfColumn(c[0]), 0);
    // The location itself is valid, but it lies among the rows. A column has to be refused there
    // by the kind of container.
    EXPECT_EQ(failure([&] {
                  run(QStringLiteral("move"), columnSpec(c[1]),
                      {{QStringLiteral("ToLocation"), location(Position::End, d + "/children")}});
              }),
              QStringLiteral("Attempted to move a column to a non-column destination"));

    // Position by index: -1 last, 0 first, beyond the end last.
    set(columnSpec(c[1]) + "/scriptIndex", -1);
    EXPECT_EQ(doc->outline()->lastColumn(), c[1]);
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Column Ordering"));
    set(columnSpec(c[1]) + "/index", 0);
    // Going to the front first gives the next step something to prove: from here, index 99 has to
    // carry the column all the way to the end.
    EXPECT_EQ(doc->outline()->indexOfColumn(c[1]), 0);
    set(columnSpec(c[1]) + "/index", 99);
    EXPECT_EQ(doc->outline()->lastColumn(), c[1]);
    Q_UNUSED(start);
}

TEST_F(CVScriptColumns, ColumnsMadeRemovedAndRefused)
{
    // The properties map is a QVariantMap, which sorts by key, so the order written here is lost
    // and columnType comes before scriptFormatString when the map is walked.
    const QVariant made = run(QStringLiteral("make"), QString(),
                              {{QStringLiteral("new"), QStringLiteral("column")},
                               {QStringLiteral("at"), location(Position::End, d + "/columns")},
                               {QStringLiteral("withProperties"),
                                QVariantMap{{QStringLiteral("scriptFormatString"), QStringLiteral("0.0")},
                                            {QStringLiteral("columnType"), QStringLiteral("Oct5")},
                                            {QStringLiteral("title"), QStringLiteral("Price")}}}});
    CVColumn *price = CVScriptObject::fromVariant(made).as<CVColumn>();
    // An assertion that ends the test, since the lines below follow this pointer.
    ASSERT_TRUE(price);
    EXPECT_EQ(price->typeCode(), 5);
    EXPECT_EQ(price->title(), QStringLiteral("Price"));
    // The format is given as scriptFormatString and read back as formatString. It must survive the
    // column type being set in the same command.
    EXPECT_EQ(get(columnSpec(price) + "/formatString").toString(), QStringLiteral("0.0"));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Insert Column"));
    EXPECT_EQ(CVScriptObject::fromVariant(get(d + "/columns[name \"Price\"]")).as<CVColumn>(), price);

    // The outline, note and status columns stay.
    const QString outlineColumn = columnSpec(doc->outline()->outlineColumn());
    // The refusal names the column by its title and carries its own number, 4001, unlike the named
    // script errors checked elsewhere.
    EXPECT_EQ(failure([&] { run(QStringLiteral("delete"), outlineColumn); }),
              QStringLiteral("Can't remove column %1").arg(doc->outline()->outlineColumn()->title()));
    EXPECT_EQ(lastErrorNumber, 4001);
    // The status column is refused one step earlier than the outline column: its identifier does
    // not even resolve, so the error is about a missing object, not a forbidden removal.
    EXPECT_NE(failure([&] { get(columnSpec(doc->outline()->statusColumn())); }), QString());
    EXPECT_EQ(lastErrorNumber, CVScriptErrors::NoSuchObject);
    run(QStringLiteral("delete"), columnSpec(price));
    EXPECT_EQ(doc->outline()->indexOfColumn(price), CVOutline::NotFound);
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Remove Column"));
}

TEST_F(CVScriptColumns, TypeSummaryAlignmentSortOrderAndFormat)
{
    CVColumn *number = addColumn(5, QStringLiteral("N"));
    CVColumn *check = addColumn(1, QStringLiteral("K"));
    set(columnSpec(number) + "/summaryType", QStringLiteral("Osm2"));
    // The summary read back can differ from the one set: a number column given Osm2 (calculated)
    // reports Osm3 (total), while the checkbox column below keeps Osm2.
    EXPECT_EQ(get(columnSpec(number) + "/summaryType").toString(), QStringLiteral("Osm3"));
    set(columnSpec(check) + "/summaryType", QStringLiteral("Osm2"));
    EXPECT_EQ(get(columnSpec(check) + "/summaryType").toString(), QStringLiteral("Osm2"));

    set(columnSpec(number) + "/alignment", QStringLiteral("OTa2"));
    EXPECT_EQ(number->alignment(), CVTextAlignment::Right);
    EXPECT_EQ(get(columnSpec(number) + "/alignment").toString(), QStringLiteral("OTa2"));
    EXPECT_EQ(failure([&] { set(columnSpec(number) + "/alignment", QStringLiteral("OTa5")); }),
              QStringLiteral("Invalid alignment: 'OTa5'. It is one of OTa0 (left), OTa1 (center), OTa2 (right), "
                             "OTa3 (justified), OTa4 (natural)."));
    set(columnSpec(number) + "/sortOrder", QStringLiteral("CVs2"));
    // The digit in the code is not the model's value: CVs2 is stored as 1.
    EXPECT_EQ(number->sortOrder(), 1);

    // Format properties: an empty format keeps the current one; wrong keys and classes are refused.
    const QString before = get(columnSpec(number) + "/formatString").toString();
    set(columnSpec(number) + "/formatProperties", QVariantMap{{QStringLiteral("format"), QString()}});
    EXPECT_EQ(get(columnSpec(number) + "/formatString").toString(), before);
    // Values are checked by class as well as by key, and the message names the Cocoa classes that
    // scripts know.
    EXPECT_EQ(failure([&] { set(columnSpec(number) + "/formatProperties", QVariantMap{{QStringLiteral("format"), 3}}); }),
              QStringLiteral("Invalid format; the key 'format' has a value (3) of class NSNumber, but the class must be NSString."));
    EXPECT_EQ(failure([&] { set(columnSpec(number) + "/formatProperties", QVariantMap{{QStringLiteral("hoursPerDay"), 3}}); }),
              QStringLiteral("Invalid format; the key 'hoursPerDay' is not allowed in formatters for this column type"));
    // For a checkbox column even an empty map is refused, so the column type is judged before any
    // key.
    EXPECT_EQ(failure([&] { set(columnSpec(check) + "/formatProperties", QVariantMap{}); }), QStringLiteral("Invalid format"));

    // Type changes: never the note column; a code beyond the table is refused by name.
    EXPECT_EQ(failure([&] { set(columnSpec(doc->outline()->noteColumn()) + "/type", QStringLiteral("Oct5")); }),
              QStringLiteral("Can't change type of the Note column"));
    set(columnSpec(number) + "/type", QStringLiteral("Oct6"));
    // Oct6 is accepted but stored as type 0, the same type code that the refused changes below
    // must leave in place.
    EXPECT_EQ(number->typeCode(), 0);
    // Clears the accepted changes made so far, so that the canUndo check at the end speaks for the
    // refused ones alone.
    doc->undoManager()->removeAllActions();
    // Three ways to be wrong: a well-formed code outside the table, a plain word, and a bare
    // number, which the message shows as '7'.
    for (const QVariant &bad : {QVariant(QStringLiteral("Oct9")), QVariant(QStringLiteral("text")), QVariant(7)}) {
        const QString message = failure([&] { set(columnSpec(number) + "/type", bad); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid column type: '%1'.").arg(bad.toString()))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Oct0 (rich text)"))) << message.toStdString();
        EXPECT_EQ(number->typeCode(), 0);
    }
    // A summary it does not know leaves the one it has.
    EXPECT_EQ(failure([&] { set(columnSpec(check) + "/summaryType", QStringLiteral("sum!")); }),
              QStringLiteral("Invalid summary type: 'sum!'. It is one of CVno (none), Osm1 (hidden), Osm2 (calculated), "
                             "Osm3 (total), Osm4 (maximum), Osm5 (minimum), Osm6 (average)."));
    EXPECT_EQ(get(columnSpec(check) + "/summaryType").toString(), QStringLiteral("Osm2"));
    // None of the refused types, nor the refused summary, may leave an undo step behind.
    EXPECT_FALSE(doc->undoManager()->canUndo());
}

TEST_F(CVScriptColumns, PopUpMembers)
{
    // Type 4 is the column type that has an enumeration, so members can be added to it directly.
    CVColumn *list = addColumn(4, QStringLiteral("P"));
    for (const char *name : {"a", "b", "c", "d"})
        list->enumeration()->addMemberWithName(QString::fromLatin1(name));
    doc->undoManager()->removeAllActions();
    auto names = [&] { return list->enumeration()->memberNames(); };
    // The last of four before the third: it stands third.
    run(QStringLiteral("move"), columnSpec(list) + "/members[4]",
        {{QStringLiteral("ToLocation"), location(Position::Before, columnSpec(list) + "/members[3]")}});
    // Members count from 1, so members[4] is d and members[3] is c. Putting d before c turns a, b,
    // c, d into a, b, d, c.
    EXPECT_EQ(names(), QStringList({"a", "b", "d", "c"}));
    // Where it already is: nothing changes, no undo name.
    doc->undoManager()->removeAllActions();
    // The second member, b, is placed before itself, a destination that equals its present
    // position.
    run(QStringLiteral("move"), columnSpec(list) + "/members[2]",
        {{QStringLiteral("ToLocation"), location(Position::Before, columnSpec(list) + "/members[2]")}});
    EXPECT_EQ(names(), QStringList({"a", "b", "d", "c"}));
    EXPECT_FALSE(doc->undoManager()->canUndo());

    run(QStringLiteral("make"), QString(),
        {{QStringLiteral("new"), QStringLiteral("pop-up member")},
         {QStringLiteral("at"), location(Position::End, columnSpec(list) + "/members")},
         {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("name"), QStringLiteral("e")}}}});
    EXPECT_EQ(names().last(), QStringLiteral("e"));

    CVColumn *text = addColumn(0, QStringLiteral("T"));
    // The message speaks of 'enumerations' although the path asked for members; scripts see that
    // wording, so it is compared in full.
    EXPECT_EQ(failure([&] { get(columnSpec(text) + "/members"); }),
              QStringLiteral("The 'enumerations' relationship is only valid for enumeration columns."));
}

TEST_F(CVScriptColumns, CellsReadAndWriteByColumnType)
{
    CVColumn *check = addColumn(1, QStringLiteral("K"));
    CVColumn *number = addColumn(5, QStringLiteral("N"));
    CVColumn *list = addColumn(4, QStringLiteral("P"));
    // A name that looks like a number, placed first on purpose: a value of 2 must find this member
    // by name, whereas a lookup by position would give red.
    list->enumeration()->addMemberWithName(QStringLiteral("2"));
    list->enumeration()->addMemberWithName(QStringLiteral("red"));

    EXPECT_EQ(failure([&] { get(cellSpec(1, check) + "/text"); }), QStringLiteral("The 'text' not valid for columns of type Checkbox."));
    set(cellSpec(1, check) + "/value", QStringLiteral("checked"));
    EXPECT_EQ(get(cellSpec(1, check) + "/value").toString(), QStringLiteral("checked"));
    // The same cell read two ways: value gives a word, state gives a four-character code.
    EXPECT_EQ(get(cellSpec(1, check) + "/state").toString(), QStringLiteral("CVS2"));
    // The word indeterminate is understood, as state 1, and then refused for this column. The word
    // maybe is not understood at all, hence the different message below.
    EXPECT_EQ(failure([&] { set(cellSpec(1, check) + "/value", QStringLiteral("indeterminate")); }), QStringLiteral("Invalid state: 1"));
    EXPECT_EQ(failure([&] { set(cellSpec(1, check) + "/value", QStringLiteral("maybe")); }),
              QStringLiteral("Unable to set value 'maybe' for column 'K'."));
    EXPECT_EQ(failure([&] { get(cellSpec(1, doc->outline()->outlineColumn()) + "/state"); }),
              QStringLiteral("The 'state' attribute is only valid for checkbox columns."));

    // An empty number cell reads as null and not as 0, so scripts can tell the two apart.
    EXPECT_TRUE(CVScriptObject::isNull(get(cellSpec(1, number) + "/value")));
    set(cellSpec(1, number) + "/value", 3);
    EXPECT_EQ(doc->outline()->rootItem()->children().at(0)->valueForColumn(number).decimalNumber().toString(), QStringLiteral("3"));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Cell Value"));
    EXPECT_FALSE(get(cellSpec(1, number) + "/text").toString().isEmpty());
    set(cellSpec(1, number) + "/text", QStringLiteral("not a number"));
    // Text that is no number raises no error; it empties the cell, which held 3 until now.
    EXPECT_TRUE(CVScriptObject::isNull(get(cellSpec(1, number) + "/value")));

    set(cellSpec(1, list) + "/value", 2);
    // The number 2 is matched against member names. A match by position would have returned red,
    // the second member.
    EXPECT_EQ(get(cellSpec(1, list) + "/value").toString(), QStringLiteral("2"));
    EXPECT_EQ(failure([&] { set(cellSpec(1, list) + "/text", QStringLiteral("blue")); }),
              QStringLiteral("No enumeration member exists with the name 'blue' in the column 'P'"));
    set(cellSpec(1, list) + "/text", CVScriptObject::null());
    // A null text clears the choice, where an unknown name is an error.
    EXPECT_TRUE(CVScriptObject::isNull(get(cellSpec(1, list) + "/value")));
    // The value and text properties refuse the same unknown name with different messages, so each
    // path is checked by itself.
    EXPECT_EQ(failure([&] { set(cellSpec(1, list) + "/value", QStringLiteral("blue")); }),
              QStringLiteral("'blue' is not a valid enumeration value for the specified column."));

    set(cellSpec(2, doc->outline()->outlineColumn()) + "/text", QStringLiteral("plain"));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Cell Text"));
    EXPECT_EQ(doc->outline()->rootItem()->children().at(1)->stringValueForOutlineColumn(), QStringLiteral("plain"));
}

TEST_F(CVScriptColumns, DocumentPropertiesAndIdentity)
{
    // The identifier is made on first request and kept; lookups never make one.
    Ref<CVDocument> second = openDocument();
    // Asks without creating: a document that nobody has asked for an identifier answers with an
    // empty string.
    EXPECT_EQ(CVDocumentScriptability::identifierIfSet(second.get()), QString());
    // A search by identifier has to look at open documents that have none yet, and the next check
    // makes sure it did not hand one out.
    EXPECT_NE(failure([&] { get(QStringLiteral("orderedDocuments[id \"nope\"]")); }), QString());
    EXPECT_EQ(CVDocumentScriptability::identifierIfSet(second.get()), QString());
    // Reading the id through a script is what creates it; the direct call below must return the
    // same one.
    const QString id = get(docSpec(second.get()) + "/id").toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(CVDocumentScriptability::scriptIdentifier(second.get()), id);

    EXPECT_EQ(failure([&] { set(d + "/backgroundColor", QStringLiteral("blue-ish")); }),
              QStringLiteral("Background color must be a color, but got blue-ish"));
    set(d + "/backgroundColor", QStringLiteral("#336699"));
    EXPECT_EQ(doc->outline()->backgroundColor(), QColor(QStringLiteral("#336699")));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Set Background Color"));

    EXPECT_EQ(failure([&] { set(d + "/notesDisplayedInline", QStringLiteral("Ond3")); }),
              QStringLiteral("Invalid note display type: 'Ond3'. It is one of Ond1 (inline), Ond2 (in a pane of their own)."));
    set(d + "/notesDisplayedInline", QStringLiteral("Ond1"));
    EXPECT_EQ(get(d + "/notesDisplayedInline").toString(), QStringLiteral("Ond1"));
    set(d + "/foldedEditingEnabled", true);
    EXPECT_TRUE(get(d + "/foldedEditingEnabled").toBool());

    set(d + "/title", QStringLiteral("Plans"));
    EXPECT_EQ(get(d + "/title").toString(), QStringLiteral("Plans"));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Document Title"));
    // A title has to be text. A number is not converted but refused, with its type named in the
    // message.
    EXPECT_EQ(failure([&] { set(d + "/title", 3); }),
              QStringLiteral("CVTextStorageScriptProxy setText: given text of unknown class: integer"));

    EXPECT_EQ(failure([&] { set(d + "/baseStyle", QStringLiteral("bold")); }),
              QStringLiteral("Attempt to set the document's style to something that isn't a style"));
    // A known but read-only key gives WriteDenied with the full path in the message; the unknown
    // key below gives UnknownKey.
    EXPECT_EQ(failure([&] { set(d + "/canUndo", true); }), QStringLiteral("Can't set %1/canUndo: it is read only.").arg(d));
    EXPECT_EQ(lastErrorNumber, CVScriptErrors::WriteDenied);
    // Ten characters cover exactly "Can't get " with its trailing space; the rest of the message
    // is left open.
    EXPECT_EQ(failure([&] { get(d + "/noSuchThing"); }).left(10), QStringLiteral("Can't get "));
    EXPECT_EQ(lastErrorNumber, CVScriptErrors::UnknownKey);
}

TEST_F(CVScriptColumns, UndoAndRedoCommands)
{
    set(d + "/children[1]/topic", QStringLiteral("changed"));
    run(QStringLiteral("undo"), d);
    EXPECT_EQ(doc->outline()->rootItem()->children().at(0)->stringValueForOutlineColumn(), QStringLiteral("r1"));
    run(QStringLiteral("redo"), d);
    EXPECT_EQ(doc->outline()->rootItem()->children().at(0)->stringValueForOutlineColumn(), QStringLiteral("changed"));
    // After the change, the undo and the redo, no undo group may still be open, or later changes
    // would fall into it.
    EXPECT_EQ(doc->undoManager()->groupingLevel(), 0);
    EXPECT_EQ(failure([&] { run(QStringLiteral("fly"), d); }),
              QStringLiteral("The document doesn't understand the \"fly\" message."));
    EXPECT_EQ(lastErrorNumber, CVScriptErrors::NotUnderstood);
}

TEST_F(CVScriptColumns, ReplaceAndExport)
{
    set(d + "/children[2]/note", QStringLiteral("r2 noted"));
    // Run on the document, replace reaches notes as well as topics. The inserted "row " contains
    // an r itself but is not searched again: r1 becomes "row 1" and nothing more.
    run(QStringLiteral("replace"), d, {{QStringLiteral("Find"), QStringLiteral("r")}, {QStringLiteral("Replace"), QStringLiteral("row ")}});
    EXPECT_EQ(get(d + "/rows/topic").toStringList(), QStringList({"row 1", "row 2"}));
    EXPECT_EQ(get(d + "/rows[2]/note").toString(), QStringLiteral("row 2 noted"));
    // A column's replace stays in that column.
    run(QStringLiteral("replace"), columnSpec(doc->outline()->outlineColumn()),
        {{QStringLiteral("Find"), QStringLiteral("ROW")}, {QStringLiteral("Replace"), QStringLiteral("R")}, {QStringLiteral("IgnoringCase"), true}});
    // ROW matches "row" here because IgnoringCase is set, so "row 1" turns into "R 1".
    EXPECT_EQ(get(d + "/rows/topic").toStringList(), QStringList({"R 1", "R 2"}));
    // The note still contains "row", which the column's replace would have changed had it gone
    // beyond its own column.
    EXPECT_EQ(get(d + "/rows[2]/note").toString(), QStringLiteral("row 2 noted"));
    EXPECT_EQ(failure([&] { run(QStringLiteral("replace"), d, {}); }), QStringLiteral("The 'replace' command needs a 'Find' string."));

    const QString file = path(QStringLiteral("export.cv3"));
    EXPECT_EQ(failure([&] {
                  run(QStringLiteral("export"), d, {{QStringLiteral("To"), file}, {QStringLiteral("As"), QStringLiteral("no such type")}});
              }),
              QStringLiteral("'no such type' is not a writable file type."));
    // The type is refused before anything is written, so no empty file stays behind.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(failure([&] { run(QStringLiteral("export"), d, {{QStringLiteral("To"), 3}}); }),
              QStringLiteral("Must supply a 'to' string parameter."));
    run(QStringLiteral("export"), d, {{QStringLiteral("To"), file}});
    EXPECT_TRUE(QFileInfo::exists(file));
    // Exporting writes a copy: the document does not take on the file's name and remains unsaved
    // under any name.
    EXPECT_TRUE(doc->fileName().isEmpty());
    Ref<CVDocument> back = open(file);
    ASSERT_TRUE(back);
    // Reopening the file proves that it holds the replaced rows, not just that something was
    // written.
    EXPECT_EQ(rows(back.get()), QStringList({"R 1", "R 2"}));
}

// A script cannot be asked: an export onto the outline's own file, by its name
// or by a second one, is refused while that file holds another program's change.
TEST_F(CVScriptColumns, AnExportOverAFileAnotherProgramChangedIsRefused)
{
    // The document must be saved as one plain file. A wrapper is a directory, which could neither
    // be hard-linked nor rewritten through QFile below.
    doc->setShouldWriteAsWrapper(false);
    const QString file = path(QStringLiteral("own.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    const QString secondName = path(QStringLiteral("second name.cv3"));
    // A hard link gives the same file a second name. Comparing paths would miss it, so the export
    // has to recognise the file itself.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(secondName).constData()), 0);
    set(d + "/children[1]/topic", QStringLiteral("mine"));

    // The other program rewrites the file it opened, in place.
    const QByteArray theirs = QByteArray(bytes(file)).replace("r2", "R2");
    {
        // Truncating and rewriting keeps the same file behind both names; writing a new file and
        // renaming it would cut the link. The inner block closes the file, so its bytes are
        // written out before the export looks at them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        f.write(theirs);
    }
    for (const QString &to : {file, secondName}) {
        SCOPED_TRACE(to.toStdString());
        const QString reason = failure([&] { run(QStringLiteral("export"), d, {{QStringLiteral("To"), to}}); });
        EXPECT_TRUE(reason.contains(QLatin1String("was changed by another program"))) << reason.toStdString();
        // Always read through the first name: when the export goes to the second one, writing
        // through the link would show up here too.
        EXPECT_EQ(bytes(file), theirs);
    }
    // Anywhere else it writes.
    const QString copy = path(QStringLiteral("copy.cv3"));
    run(QStringLiteral("export"), d, {{QStringLiteral("To"), copy}});
    Ref<CVDocument> back = open(copy);
    ASSERT_TRUE(back);
    // The copy holds this document's own unsaved change, so the refusals above have not stopped it
    // from being exported elsewhere.
    EXPECT_EQ(rows(back.get()).first(), QStringLiteral("mine"));
}

} // namespace
