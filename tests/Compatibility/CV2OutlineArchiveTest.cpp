/*
 * Exercises reading and writing of the legacy outline archive by turning a loaded outline into
 * plain text and comparing that text with a literal or with another outline's text. Input comes
 * from fixture files or from small property lists written inline, and goes through load() into a
 * fresh outline. Writing is checked by loading the output again, by looking into the written
 * dictionary, or by handing it to an external program. Failed loads surface as exceptions, which
 * refusal() turns into a comparable message. Two external tools, python3 and pandoc, must be
 * installed, or the tests that use them fail.
 */
#include "support/LogCapture.h"
#include "Compatibility/CV2ArchiveExtras.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVEditorState.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using platform::PropertyListDictionary;
using platform::Ref;

namespace {

// Builds the path from the CORVEL_SOURCE_DIR environment variable, which must point at the source
// root. EXPECT is used because the fatal ASSERT macros only compile in functions returning void;
// after a failed open the result is an empty array, so the caller's own checks will fail too.
QByteArray fixture(const char *name)
{
    QFile file(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Compatibility/fixtures/")
               + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Rich text is put in quotes so that a cell holding an empty string shows as "" and can be told
// from a cell with no value, which describe() leaves out entirely.
QString cellText(CVColumn *column, const CVObjectValue &value)
{
    switch (value.kind()) {
    case CVObjectValue::Kind::None:
        return QString();
    case CVObjectValue::Kind::Date:
        return value.calendarDate().descriptionWithCalendarFormat(QStringLiteral("%Y-%m-%d"));
    case CVObjectValue::Kind::RichText:
        return u'"' + value.textStorage()->string() + u'"';
    default:
        (void)column;
        return value.stringValue();
    }
}

// The formatter's class decides the text, and a null formatter fails both casts and gives an empty
// string. The duration column of version5.plist also prints nothing here, so its formatter
// settings need checks of their own.
QString formatterText(const CVColumn *column)
{
    if (auto *date = dynamic_cast<const CVDateFormatter *>(column->formatter()))
        return QStringLiteral(" date(%1)").arg(date->dateFormat());
    if (auto *number = dynamic_cast<const CVNumberFormatter *>(column->formatter()))
        return QStringLiteral(" number(%1)").arg(number->format());
    return QString();
}

// The outline as text: columns, settings, then every row with its cells.
QString describe(CVOutline *outline)
{
    // The order of lines is fixed: one per column, one for the settings, then one per row. The
    // pasteboard test depends on it when it picks rows by index.
    QStringList lines;
    for (CVColumn *column : outline->columns()) {
        // QString::number prints floating-point values with six significant digits, so a maximum
        // width of 1000000 appears as 1e+06 in the expected texts. Passing the strings in one
        // arg() call keeps a title containing a percent marker from being substituted again.
        QString line = QStringLiteral("column '%1' type %2 width %3 [%4-%5]")
                           .arg(column->title(), QString::number(column->typeCode()), QString::number(column->width()),
                                QString::number(column->minimumWidth()), QString::number(column->maximumWidth()));
        if (column->isOutlineColumn())
            line += QStringLiteral(" outline");
        if (column->isNoteColumn())
            line += QStringLiteral(" note");
        if (column->summaryClass())
            line += QStringLiteral(" summary ") + column->summaryClass()->xmlName();
        line += formatterText(column);
        // Natural alignment is left out to keep the expected texts short; other alignments appear
        // as the enum's integer, so renumbering CVTextAlignment would change the expected texts.
        if (column->alignment() != CVTextAlignment::Natural)
            line += QStringLiteral(" align %1").arg(int(column->alignment()));
        if (column->typeCode() == CVPopUpListColumnType) {
            QStringList names;
            for (const auto &member : column->enumeration()->members())
                names << member->name();
            line += QStringLiteral(" members ") + names.join(u',');
        }
        lines << line;
    }
    CVEditorState *state = outline->editorState();
    lines << QStringLiteral("status %1, note height %2, note expanded %3, spelling %4, editable %5")
                 .arg(state->isStatusVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                 .arg(state->noteHeight())
                 .arg(state->isNoteExpanded() ? QStringLiteral("yes") : QStringLiteral("no"))
                 .arg(state->isContinuousSpellCheckingEnabled() ? QStringLiteral("on") : QStringLiteral("off"))
                 .arg(outline->isEditable() ? QStringLiteral("yes") : QStringLiteral("no"));
    // A std::function is used because the lambda has to call itself by name. The root item gets no
    // line of its own: its children start at depth 0, and each level below adds two spaces.
    const std::function<void(CVItem *, int)> walk = [&](CVItem *item, int depth) {
        for (const auto &child : item->children()) {
            QString line = QString(depth * 2, u' ') + QStringLiteral("-");
            bool has = false;
            // A row state of 0 is not printed, whereas a checkbox cell with 0 is. The last row of
            // version1.plist therefore reads Done=0 but has no state= part. The has flag is filled
            // in for the call's sake and not read.
            const int rowState = child->valueForColumnCreateHasValue(outline->statusColumn(), false, &has).checkboxState();
            if (rowState != 0)
                line += QStringLiteral(" state=%1").arg(rowState);
            if (child->isExpanded())
                line += QStringLiteral(" expanded");
            // The text colour and size the row's cascade gives, where not the defaults.
            const QColor color = child->style()->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>();
            const QVariant size = child->style()->valueForAttribute(VSFontSizeStyleAttribute);
            // Colour and size are printed together as soon as one of them differs, so a red row
            // always shows its size as well. An invalid colour does not count as a difference by
            // itself.
            if ((color.isValid() && color != QColor(Qt::black)) || size != VSFontSizeStyleAttribute->defaultValue())
                line += QStringLiteral(" style %1 %2pt").arg(color.name(), size.toString());
            for (CVColumn *column : outline->columns()) {
                const CVObjectValue value = child->valueForColumnCreateHasValue(column, false, &has);
                // Cells without a value are skipped, so an expected line lists only the columns
                // that hold something, in column order. The note column has an empty title and is
                // labelled note instead.
                if (!value.isNone())
                    line += QStringLiteral(" %1=%2").arg(column->isNoteColumn() ? QStringLiteral("note") : column->title(),
                                                          cellText(column, value));
            }
            lines << line;
            walk(child.get(), depth + 1);
        }
    };
    walk(outline->rootItem(), 0);
    return lines.join(u'\n');
}

// Loads into a new outline that has no other content. An exception from the loader passes straight
// to the caller, and in that case older is not written. The flag is the loader's return value:
// true for the version 1, 4 and 5 fixtures, false for version 6.
Ref<CVOutline> load(const QByteArray &data, CV2ArchiveExtras *extras = nullptr, bool *older = nullptr)
{
    auto outline = platform::make<CVOutline>(nullptr);
    const bool result = CV2OutlineArchive::loadArchiveData(outline.get(), data, extras);
    if (older)
        *older = result;
    return outline;
}

// Gives the reason of a platform::Exception, or nullopt when the data loads. Comparing the result
// with nullopt thus asserts acceptance, and comparing it with a string asserts both the refusal
// and its wording.
std::optional<QString> refusal(const QByteArray &data)
{
    try {
        load(data);
    } catch (const platform::Exception &exception) {
        return exception.reason();
    }
    return std::nullopt;
}

// The version argument is spliced in as raw property list text, so it needs its own key and
// semicolon, as in "Version = 7;". An empty string leaves the key out altogether, which is how an
// archive without a version is made.
QByteArray plistWithVersion(const QString &version)
{
    return QStringLiteral("{ %1 Columns = ({ Identifier = a; Title = A; }); \"Root Item\" = { Children = ({ Cols = (x); }); }; }")
        .arg(version)
        .toUtf8();
}

// Returns nullopt only when the program cannot be found or started, letting the caller name the
// tool in its failure. A non-zero exit code is recorded as a test failure here, with the tool's
// error output, and whatever it printed is still returned.
std::optional<QString> runTool(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(input);
    // The end of input must be signalled before waiting. A tool that reads its standard input to
    // the end would otherwise never finish, and the wait below has no time limit.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Each fixture must produce exactly the text describe() gives for it, and only the current version
// 6 may report that it is not older.
TEST(CV2OutlineArchive, FixturesOfEveryVersionReadToTheirOutlines)
{
    struct Case {
        const char *file;
        bool older;
        const char *expected;
    };
    // The literals follow the format of describe() to the character, including the two-space
    // indentation of child rows. A change to describe() means updating these texts as well.
    const Case cases[] = {
        {"version1.plist", true,
         "column '' type 0 width 18 [18-18] note\n"
         "column 'Topic' type 0 width 200 [13-1e+06] outline\n"
         "column 'Done' type 1 width 32 [13-1e+06] summary state\n"
         "column 'Cost' type 5 width 80 [13-1e+06] number(#,##0.00;#,##0.00;-#,##0.00) align 1\n"
         "status hidden, note height 120, note expanded no, spelling off, editable yes\n"
         "- state=2 expanded Topic=\"Plan the trip\" Done=2 Cost=12.5\n"
         "  - state=1 Topic=\"Book flights\" Done=1\n"
         "  - Topic=\"Pack\" Cost=3\n"
         "- Topic=\"Rest\" Done=0"},
        {"version4.plist", true,
         "column 'Topic' type 0 width 150 [13-1e+06] outline\n"
         "column 'Status' type 4 width 70 [20-1e+06] summary hidden members Open,Closed\n"
         "column '' type 0 width 18 [18-18] note\n"
         "status shown, note height 100, note expanded yes, spelling off, editable yes\n"
         "- Topic=\"Write report\" Status=Open note=\"Due on Friday\"\n"
         "- Topic=\"File taxes\" Status=Closed"},
        {"version5.plist", true,
         "column 'When' type 2 width 90 [13-1e+06] summary maximum date(%d.%m.%Y)\n"
         "column 'Agenda' type 0 width 200 [13-1e+06] outline\n"
         "column 'Effort' type 3 width 60 [13-1e+06] align 2\n"
         "column '' type 0 width 18 [18-18] note\n"
         "status shown, note height 80, note expanded yes, spelling on, editable yes\n"
         "- expanded When=2005-03-14 Agenda=\"Kick\u00f6ff\" Effort=3600\n"
         "  - style #ff0000 14pt note=\"Remember the slides\""},
        {"version6.plist", false,
         "column '' type 0 width 18 [18-18] note\n"
         "column 'Task' type 0 width 300 [13-1e+06] outline\n"
         "column 'Old text' type 6 width 100 [13-1e+06]\n"
         "column 'OK' type 1 width 0 [13-1e+06]\n"
         "column 'Price' type 5 width 70 [13-1e+06] summary sum number(#,##0.00;0.00;-#,##0.00) align 1\n"
         "status shown, note height 100, note expanded yes, spelling off, editable no\n"
         "- state=1 Task=\"*empty*\" OK=2 Price=-4.25\n"
         "- state=3 note=\"a note\" Task=\"Second\" OK=1"},
    };
    // The version and the text are checked with EXPECT, so one failing fixture does not hide the
    // results of the next; the trace adds the file name to the failure message.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.file);
        bool older = false;
        LogCapture logs;
        Ref<CVOutline> outline = load(fixture(test.file), nullptr, &older);
        EXPECT_EQ(describe(outline.get()).toStdString(), std::string(test.expected));
        EXPECT_EQ(older, test.older);
    }
}

// Checks both ends of the accepted range: 0 and 7 are refused with their own messages, while 6
// loads.
TEST(CV2OutlineArchive, Version0And7AreRefusedWithTheirMessages)
{
    const QString veryOld = QStringLiteral(
        "This document was created with a very old version of Corvel.  Please load and save it in Corvel2 before loading "
        "it in this version of Corvel.");
    EXPECT_EQ(refusal(plistWithVersion(QStringLiteral("Version = 0;"))), veryOld);
    // An archive with no Version key must be refused with the same message as version 0.
    EXPECT_EQ(refusal(plistWithVersion(QString())), veryOld);
    EXPECT_EQ(refusal(plistWithVersion(QStringLiteral("Version = 7;"))),
              QStringLiteral("This document was created with a newer version of Corvel that uses file version 7, whereas "
                             "the version you have only is version 6, and so loading this file would corrupt it. Check "
                             "https://www.varngroup.com/corvel/ to see if there's a more recent version you can download."));
    EXPECT_EQ(refusal(plistWithVersion(QStringLiteral("Version = 6;"))), std::nullopt);

    // A refused file leaves the outline as it was.
    auto outline = platform::make<CVOutline>(nullptr);
    // The loader has to reject the version before it changes the outline. The text taken here is
    // compared after the refused load, so this covers what describe() prints: columns, settings
    // and rows.
    const QString before = describe(outline.get());
    EXPECT_THROW(CV2OutlineArchive::loadArchiveData(outline.get(), plistWithVersion(QStringLiteral("Version = 9;"))),
                 platform::Exception);
    EXPECT_EQ(describe(outline.get()), before);
}

// The text *empty* stood for a cell without a value up to version 5. From version 6 it is ordinary
// text, and reading it as a marker there would lose what the user typed.
TEST(CV2OutlineArchive, EmptyMarkerIsNoValueOnlyBeforeVersion6)
{
    for (int version : {1, 4, 5, 6}) {
        SCOPED_TRACE(version);
        // Column a is named as the outline column so that b is an ordinary text column. Both cells
        // hold the marker, but only the one in b is examined.
        const QByteArray data = QStringLiteral("{ Version = %1; OutlineColumn = a; Columns = ({ Identifier = a; Title = A; }, "
                                               "{ Identifier = b; Title = B; }); \"Root Item\" = { Children = ({ Name = N; "
                                               "Cols = (\"*empty*\", \"*empty*\"); }); }; }")
                                    .arg(version)
                                    .toUtf8();
        Ref<CVOutline> outline = load(data);
        CVItem *row = outline->rootItem()->firstChild();
        ASSERT_NE(row, nullptr);
        CVColumn *b = outline->columnWithTitle(QStringLiteral("B"));
        bool has = false;
        const CVObjectValue value = row->valueForColumnCreateHasValue(b, false, &has);
        if (version == 6)
            EXPECT_EQ(value.stringValue(), QStringLiteral("*empty*"));
        else
            EXPECT_TRUE(value.isNone()) << qPrintable(value.stringValue());
    }
}

// Goes from the version 5 fixture to an outline, to written data and to a second outline, then
// compares the two outlines by text, by property list and by the settings that describe() does not
// print.
TEST(CV2OutlineArchive, WhatWeWriteReadsBackToTheSameOutline)
{
    CV2ArchiveExtras extras;
    Ref<CVOutline> original = load(fixture("version5.plist"), &extras);
    // The fixture loads with the status column shown. Changing it before writing proves that the
    // archive carries the outline's present state and not what was read from the file.
    original->editorState()->setIsStatusVisible(false);

    QString error;
    const QByteArray data = CV2OutlineArchive::archiveData(original.get(), &extras, &error);
    ASSERT_FALSE(data.isEmpty()) << qPrintable(error);

    CV2ArchiveExtras readExtras;
    // Starts as true so that the check for false can only pass if the load has set it.
    bool older = true;
    Ref<CVOutline> copy = load(data, &readExtras, &older);
    EXPECT_FALSE(older);
    EXPECT_EQ(describe(copy.get()), describe(original.get()));

    // What the outline has no place for yet survives too.
    EXPECT_EQ(readExtras.printInfoArchive, extras.printInfoArchive);
    // Guards the comparison above, which would also hold if both print settings were empty.
    EXPECT_FALSE(extras.printInfoArchive.isEmpty());
    // Styles and colours: the second reading writes what the first wrote.
    const PropertyListDictionary first = CV2OutlineArchive::structurePropertyList(original.get(), &extras);
    // Each outline is written with the extras from its own load, so equal dictionaries show that
    // neither the outline nor the extras lost anything that gets written.
    const PropertyListDictionary second = CV2OutlineArchive::structurePropertyList(copy.get(), &readExtras);
    EXPECT_EQ(second, first);
    EXPECT_GE(first.value(QStringLiteral("Styles")).toList().size(), 2);
    for (const char *key : {"GutterColor", "AlternateColor"})
        EXPECT_TRUE(first.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(copy->alternateColor(), original->alternateColor());
    // Two invalid colours would compare equal, so the colour must also be shown to exist.
    EXPECT_TRUE(copy->alternateColor().isValid());
    // The duration column's working hours come back on its own formatter.
    CVColumn *durationColumn = nullptr;
    for (CVColumn *column : copy->columns()) {
        if (column->typeCode() == CVDurationColumnType)
            durationColumn = column;
    }
    ASSERT_NE(durationColumn, nullptr);
    auto *duration = dynamic_cast<const CVDurationFormatter *>(durationColumn->formatter());
    ASSERT_NE(duration, nullptr);
    // These settings are read from the copy's formatter because formatterText() prints nothing for
    // a duration column; the text comparison above would not notice their loss.
    const VFTimeSpanFormatter *timeSpan = duration->timeSpanFormatter();
    EXPECT_EQ(timeSpan->hoursPerDay(), 6);
    EXPECT_EQ(timeSpan->hoursPerWeek(), 30);
    EXPECT_EQ(timeSpan->hoursPerMonth(), 120);
    EXPECT_TRUE(timeSpan->shouldUseVerboseFormat());

    // Written as XML, and another reader agrees.
    EXPECT_TRUE(data.startsWith("<?xml"));
    // Python's plistlib parses the data independently and prints three values: the version, the
    // number of columns, and the third cell of the first row. The columns are When, Agenda, Effort
    // and the note, so index 2 is Effort and the result is "6 4 3600".
    const std::optional<QString> parsed = runTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import plistlib,sys; d=plistlib.loads(sys.stdin.buffer.read()); "
                        "print(d['Version'], len(d['Columns']), d['Root Item']['Children'][0]['Cols'][2])")},
        data);
    if (!parsed)
        FAIL() << "python3 is not installed";
    EXPECT_EQ(parsed->trimmed(), QStringLiteral("6 4 3600"));
}

// Widths in the file differ from widths in the model. The outline column is written 2 wider, 240
// becoming 242, and reading takes the 2 off again. The note column is written with fixed numbers,
// 13 within 13 to 30, and comes back as 18 whatever the file says.
TEST(CV2OutlineArchive, WidthsAreOffsetForTheOutlineAndFixedForTheNoteColumn)
{
    Ref<CVOutline> outline = load(fixture("version6.plist"));
    outline->outlineColumn()->setWidth(240);
    const PropertyListDictionary plist = CV2OutlineArchive::archivePropertyList(outline.get());
    const QVariantList columns = plist.value(QStringLiteral("Columns")).toList();
    // Returns -1 for an unknown identifier, a value no expected width has, so a column that was
    // not written fails the check. It is written as -1.0 because every return of the lambda must
    // deduce to the same type, double.
    const auto width = [&](const QString &identifier, const char *key) {
        for (const QVariant &each : columns) {
            const PropertyListDictionary dict = PropertyListDictionary::fromVariant(each);
            if (dict.value(QStringLiteral("Identifier")).toString() == identifier)
                return dict.value(QString::fromLatin1(key)).toDouble();
        }
        return -1.0;
    };
    const QString outlineId = outline->outlineColumn()->identifier();
    const QString noteId = outline->noteColumn()->identifier();
    EXPECT_EQ(width(outlineId, "Width"), 242);
    EXPECT_EQ(width(noteId, "Width"), 13);
    EXPECT_EQ(width(noteId, "MinimumWidth"), 13);
    EXPECT_EQ(width(noteId, "MaximumWidth"), 30);

    Ref<CVOutline> copy = platform::make<CVOutline>(nullptr);
    // The dictionary goes straight back into the loader without being serialized, which keeps this
    // test about the conversion of widths alone.
    CV2OutlineArchive::loadArchivePropertyList(copy.get(), plist.toVariant());
    EXPECT_EQ(copy->outlineColumn()->width(), 240);
    EXPECT_EQ(copy->noteColumn()->width(), 18);
    EXPECT_EQ(copy->noteColumn()->minimumWidth(), 18);
    EXPECT_EQ(copy->noteColumn()->maximumWidth(), 18);
}

// The version 4 fixture is written out and its first cell is taken from the dictionary, first
// checked for the RTF header and then converted by pandoc to show that the markup can be read
// elsewhere.
TEST(CV2OutlineArchive, RichTextIsWrittenAsRTFThatOtherReadersRead)
{
    Ref<CVOutline> outline = load(fixture("version4.plist"));
    const PropertyListDictionary plist = CV2OutlineArchive::archivePropertyList(outline.get());
    const PropertyListDictionary root = PropertyListDictionary::fromVariant(plist.value(QStringLiteral("Root Item")));
    const PropertyListDictionary first = PropertyListDictionary::fromVariant(root.value(QStringLiteral("Children")).toList().at(0));
    const QString topic = first.value(QStringLiteral("Cols")).toList().at(0).toString();
    EXPECT_TRUE(topic.startsWith(QLatin1String("{\\rtf1"))) << qPrintable(topic);
    EXPECT_FALSE(first.contains(QStringLiteral("Name"))); // never written

    const std::optional<QString> text =
        runTool(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"), QStringLiteral("plain")},
                topic.toUtf8());
    if (!text)
        FAIL() << "pandoc is not installed";
    // Trimming removes the line end that pandoc adds after the text.
    EXPECT_EQ(text->trimmed(), QStringLiteral("Write report"));
}

TEST(CV2OutlineArchive, RichTextFormattingSurvivesWritingAndReading)
{
    // Returns the font weights at the words "Plan" and "trip" in the first row, as a pair in that
    // order. Looking the words up by content avoids fixed offsets into "Plan the trip".
    const auto boldness = [](CVOutline *outline) {
        CVItem *row = outline->rootItem()->firstChild();
        bool has = false;
        CVTextStorage *text = row->valueForColumnCreateHasValue(outline->outlineColumn(), false, &has).textStorage();
        const platform::AttributedString &string = text->attributedString();
        const qsizetype trip = string.string().indexOf(QLatin1String("trip"));
        const qsizetype plan = string.string().indexOf(QLatin1String("Plan"));
        return std::make_pair(string.attributeAtIndex(platform::FontWeightAttributeName, plan).toInt(),
                              string.attributeAtIndex(platform::FontWeightAttributeName, trip).toInt());
    };
    Ref<CVOutline> outline = load(fixture("version1.plist"));
    const auto [plain, bold] = boldness(outline.get());
    // The fixture must really contain both weights, one below 600 and one from 600 up. Without
    // that, a reader that dropped formatting would still satisfy the comparison at the end, which
    // demands exactly equal weights.
    EXPECT_LT(plain, 600);
    EXPECT_GE(bold, 600);
    Ref<CVOutline> copy = load(CV2OutlineArchive::archiveData(outline.get()));
    EXPECT_EQ(boldness(copy.get()), std::make_pair(plain, bold));
}

// A cell stored as plain text instead of RTF has no attributes of its own, so the loader must give
// its characters the colour and font size of the row's Style: red and 20 here.
TEST(CV2OutlineArchive, PlainTextCellsTakeTheRowsStyle)
{
    const QByteArray data = QStringLiteral(
        "{ Version = 6; Columns = ({ Identifier = a; Title = A; }); \"Root Item\" = { Children = ({ Cols = (hello); "
        "Style = { TextColor = { r = 1; g = 0; b = 0; a = 1; }; TextFont = { name = \"DejaVu Sans\"; size = 20; }; }; }); }; }")
                                .toUtf8();
    Ref<CVOutline> outline = load(data);
    CVItem *row = outline->rootItem()->firstChild();
    bool has = false;
    // No OutlineColumn is named in this archive, so the test also relies on the single column A
    // serving as the outline column.
    CVTextStorage *text = row->valueForColumnCreateHasValue(outline->outlineColumn(), false, &has).textStorage();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string(), QStringLiteral("hello"));
    const platform::AttributedString &string = text->attributedString();
    EXPECT_EQ(string.attributeAtIndex(platform::ForegroundColorAttributeName, 0).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(string.attributeAtIndex(platform::FontSizeAttributeName, 0).toDouble(), 20.0);
}

TEST(CV2OutlineArchive, StatesSwapCheckedAndMixedBothWays)
{
    // legacy value -> model state
    const std::pair<int, int> cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {7, 0}, {-1, 0}};
    // Values 1 and 2 trade places, 0 and 3 stay, and values outside that range, such as 7 and -1,
    // become 0.
    for (const auto &[legacy, state] : cases) {
        SCOPED_TRACE(legacy);
        // One arg() call replaces both %1 markers, so the row's state and its checkbox cell in
        // column C receive the same number and must convert alike.
        const QByteArray data = QStringLiteral("{ Version = 6; Columns = ({ Identifier = a; Title = A; }, { Identifier = c; "
                                               "Title = C; Type = checkbox; }); \"Root Item\" = { Children = ({ State = %1; "
                                               "Cols = (\"\", %1); }); }; }")
                                    .arg(legacy)
                                    .toUtf8();
        Ref<CVOutline> outline = load(data);
        CVItem *row = outline->rootItem()->firstChild();
        bool has = false;
        EXPECT_EQ(row->valueForColumnCreateHasValue(outline->statusColumn(), false, &has).checkboxState(), state);
        EXPECT_EQ(row->valueForColumnCreateHasValue(outline->columnWithTitle(QStringLiteral("C")), false, &has).checkboxState(),
                  state);

        const PropertyListDictionary plist = CV2OutlineArchive::archivePropertyList(outline.get());
        const PropertyListDictionary written = PropertyListDictionary::fromVariant(
            PropertyListDictionary::fromVariant(plist.value(QStringLiteral("Root Item"))).value(QStringLiteral("Children")).toList().at(0));
        // A value that loaded as 0 cannot be restored: 7 becomes state 0 and is written as
        // nothing. The others return to their old number, for example 1 to state 2 and back to 1.
        const int expectedLegacy = state == 0 ? 0 : legacy;
        EXPECT_EQ(written.value(QStringLiteral("State"), 0).toInt(), expectedLegacy);
        // State 0 is expressed by leaving the key out, so its presence is tested separately from
        // the value, which defaults to 0.
        EXPECT_EQ(written.contains(QStringLiteral("State")), expectedLegacy != 0);
    }
}

// Copies two child rows to a pasteboard and reads them into an empty outline, which must end up
// with the source's columns as well as the rows.
TEST(CV2OutlineArchive, RowsTravelThroughThePreviousVersionsPasteboardTypes)
{
    Ref<CVOutline> source = load(fixture("version1.plist"));
    Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    // Both types are declared before the rows are written, since a pasteboard takes data for
    // declared types.
    pasteboard->declareTypesOwner({CV2ItemPboardType, CV2OutlinePboardType}, nullptr);
    CVItem *plan = source->rootItem()->firstChild();
    CV2OutlineArchive::writeItemsToPasteboard({plan->children()[0].get(), plan->children()[1].get()}, pasteboard.get());

    const PropertyListDictionary structure =
        PropertyListDictionary::fromVariant(pasteboard->propertyListForType(CV2OutlinePboardType));
    // The outline type carries the structure without any rows, so the rows have to arrive through
    // the item type.
    EXPECT_FALSE(structure.contains(QStringLiteral("Root Item")));
    EXPECT_EQ(structure.value(QStringLiteral("Version")).toInt(), 6);

    auto target = platform::make<CVOutline>(nullptr);
    EXPECT_TRUE(CV2OutlineArchive::loadFromPasteboard(target.get(), pasteboard.get()));
    const QStringList lines = describe(target.get()).split(u'\n');
    // Four columns, one settings line and two rows make seven lines, which puts the rows at
    // indexes 5 and 6. They were children in the source but are top-level here, hence no
    // indentation. The fatal check protects the indexed access that follows.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(5), QStringLiteral("- state=1 Topic=\"Book flights\" Done=1"));
    EXPECT_EQ(lines.at(6), QStringLiteral("- Topic=\"Pack\" Cost=3"));

    // The capture has to exist before the load from an empty pasteboard, which must return false
    // and log at least one line.
    LogCapture logs;
    auto empty = platform::make<CVOutline>(nullptr);
    EXPECT_FALSE(CV2OutlineArchive::loadFromPasteboard(empty.get(), platform::Pasteboard::pasteboardWithUniqueName().get()));
    EXPECT_FALSE(logs.lines.isEmpty());
}
