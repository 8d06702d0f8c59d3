/*
 * Builds an outline that uses many document features at once, writes it through the exporter and
 * loads it back, so that tests can compare both ends of a round trip. makeRichFixture answers the
 * outline with pointers to its columns and a separate print info map. writeDocument turns an
 * outline into a file wrapper, which goes to indexBytes for the raw bytes or to readDocument for a
 * freshly loaded outline. Print info travels beside the outline, so it has to be passed to the
 * writer and asked for from the reader. TestPlugin can be given to the writer to vary the
 * exporter's settings.
 */
#pragma once

#include "support/LogCapture.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVPrintInfoXML.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXSLPlugin.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Model/CVOutlineStyle.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace xmltest {

using platform::make;
using platform::Ref;

// Collects what the code logs while it lives.
// An export plug-in whose settings tests can change.
class TestPlugin : public CVXSLPlugin {
public:
    QString identifier() const override { return QStringLiteral("test"); }
    QString name() const override { return QStringLiteral("Test Plugin"); }
    bool isExportPlugin() const override { return true; }
    QString sourceFormat() const override { return QStringLiteral("-//varngroup.com//DTD OUTLINE 3.0//EN"); }
    QString resultFormat() const override { return QStringLiteral("test"); }
    // Hands the input back unchanged, so what a test reads is the exporter's own XML and not the
    // product of a transformation.
    std::optional<QByteArray> processXML(const QByteArray &data) const override { return data; }
    QString directoryIndexFileName() const override { return m_indexName; }
    int dateFormat() const override { return m_dateFormat; }
    bool writeFormattedNumbers() const override { return m_formattedNumbers; }
    bool writeSummaryValues() const override { return m_summaryValues; }
    bool writeAttachmentInformation() const override { return m_attachmentInformation; }
    QStringList pluginRelativeExtraAttachmentPaths() const override { return m_extraPaths; }

    // The overrides above read these public fields on each call, so a test may change them after
    // the plug-in is built. The three switches start as false, which lets a test turn on just the
    // one it examines.
    int m_dateFormat = 0;
    bool m_formattedNumbers = false;
    bool m_summaryValues = false;
    bool m_attachmentInformation = false;
    QStringList m_extraPaths;
    // indexBytes looks for the literal contents.xml and does not read this field, so a test that
    // changes the name has to find the index entry itself.
    QString m_indexName = QStringLiteral("contents.xml");
};

// Titles and notes are set as text storage values, not plain strings, so the string is wrapped in
// a new storage first.
inline CVObjectValue richText(const QString &s)
{
    return CVObjectValue(make<CVTextStorage>(s));
}

// The time zone is fixed to UTC, so the same moment results whatever zone the test machine is set
// to.
inline platform::CalendarDate gmtDate(int y, int mo, int d, int h, int mi, int s)
{
    return platform::CalendarDate::dateWithYearMonthDayHourMinuteSecondTimeZone(y, mo, d, h, mi, s, QTimeZone::utc());
}

// The Ref keeps the outline alive; the column pointers are borrowed from it. Keep the fixture, or
// another Ref to the outline, for as long as the columns are used.
struct Fixture {
    Ref<CVOutline> outline;
    CVColumn *text = nullptr, *check = nullptr, *date = nullptr, *duration = nullptr, *popup = nullptr, *number = nullptr;
    QVariantMap printInfo;
};

// All six column types, pop-up lists, formatters, notes, states, collapsed
// and expanded rows, sections, editor state, page adornment and print info.
inline Fixture makeRichFixture()
{
    Fixture f;
    f.outline = make<CVOutline>(nullptr);
    CVOutline *o = f.outline.get();
    // One of the two columns has to exist, because the pointer is used on the next line.
    f.text = o->outlineColumn() ? o->outlineColumn() : o->firstColumnExcludingNoteColumn();
    f.text->setTitle(QStringLiteral("Topic"));
    // The column is added before the local Ref ends, and the raw pointer returned relies on the
    // outline holding on to it.
    auto add = [o](int type, const QString &title) {
        auto c = make<CVColumn>(type, o, QString());
        o->addColumn(c.get());
        c->setTitle(title);
        return c.get();
    };
    f.check = add(CVCheckboxColumnType, QStringLiteral("Done"));
    f.date = add(CVDateColumnType, QStringLiteral("Due"));
    f.date->setFormatter(CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%d.%m.%Y"), false).get());
    f.duration = add(CVDurationColumnType, QStringLiteral("Effort"));
    f.duration->setSummaryClass(CVSummary::summaryForXMLName(QStringLiteral("sum")));
    f.popup = add(CVPopUpListColumnType, QStringLiteral("Status"));
    // The rows below pick members by index, so adding or reordering names here changes their
    // values. The blanks around the last name belong to it and show whether leading and trailing
    // spaces survive.
    f.popup->enumeration()->addMembersWithNamesFromArray({QStringLiteral("Open"), QStringLiteral("Closed"), QStringLiteral("  spaced  ")});
    f.number = add(CVNumberColumnType, QStringLiteral("Cost"));
    // The pattern's three parts stand for positive, zero and negative numbers, with a dot between
    // thousands and a comma before the decimals. The -1234.5 set below thus reads -1.234,50.
    f.number->setFormatter(make<CVNumberFormatter>(QStringLiteral("#.##0,00;0,00;-#.##0,00"), u'.', u',').get());
    // Not a whole number, so rounding on the way out or in would show.
    f.number->setWidth(120.6f);
    f.number->setSortOrder(1);
    f.check->setPrints(false);

    CVItem *root = o->rootItem();
    // The item joins its parent before the local Ref ends; the pointer returned stays good for as
    // long as the parent holds the child.
    auto row = [o](CVItem *parent, const QString &title) {
        Ref<CVItem> item = o->newItem();
        parent->addChildItem(item.get());
        item->setValueForColumn(richText(title), o->outlineColumn());
        return item.get();
    };
    // Angle brackets and the ampersand have to be escaped in XML text, and double quotes in a
    // double-quoted attribute.
    CVItem *a = row(root, QStringLiteral("Plan <the> \"trip\" & more"));
    CVItem *a1 = row(a, QStringLiteral("Book flights"));
    // An XML parser turns raw tabs and line breaks in attribute values into spaces, and trailing
    // blanks are easily trimmed, so this title shows whether white space is kept.
    CVItem *a2 = row(a, QStringLiteral("Pack\ttabs\nand lines  "));
    CVItem *b = row(root, QStringLiteral("Collapsed parent"));
    row(b, QStringLiteral("Hidden child"));
    // b gets no such call, so its child sits under a parent that keeps the state a new item has.
    a->setIsExpanded(true);
    b->setChildrenAreSections(true);
    // a1 fills each of the five added columns and a2 only the number and the pop-up, so rows with
    // missing cells are covered too.
    a1->setValueForColumn(CVObjectValue::checkbox(CVItemStateChecked), f.check);
    a1->setValueForColumn(CVObjectValue(gmtDate(2026, 3, 14, 9, 26, 53)), f.date);
    a1->setValueForColumn(CVObjectValue(platform::DecimalNumber::fromString(u"5400")), f.duration);
    a1->setValueForColumn(CVObjectValue(f.popup->enumeration()->memberAtIndex(1)), f.popup);
    a1->setValueForColumn(CVObjectValue(platform::DecimalNumber::fromString(u"-1234.5")), f.number);
    a2->setValueForColumn(CVObjectValue(platform::DecimalNumber::fromString(u"0.25")), f.number);
    a2->setValueForColumn(CVObjectValue(f.popup->enumeration()->memberAtIndex(2)), f.popup);
    a2->setValueForColumn(richText(QStringLiteral("A note\nwith two lines")), o->noteColumn());
    a2->setNoteExpanded(true);
    // The row state goes in through the status column, apart from the checkbox value put in the
    // Done column above. b is given the none state explicitly instead of being left alone.
    a1->setStateInColumn(CVItemStateChecked, o->statusColumn());
    b->setStateInColumn(CVItemStateNone, o->statusColumn());
    // Synchronisation settings on a row and on the root.
    a1->setValueForKeyInConduit(QStringLiteral("42"), QStringLiteral("record-id"), QStringLiteral("Palm"));
    a1->setValueForKeyInConduit(QStringLiteral("yes"), QStringLiteral("archived"), QStringLiteral("Palm"));
    root->setValueForKeyInConduit(QStringLiteral("7"), QStringLiteral("category"), QStringLiteral("Calendar"));

    CVEditorState *e = o->editorState();
    e->setPreferredContentSize(QSizeF(800, 600));
    e->setScrollPosition(QPointF(0, 42.5));
    e->setTitleDisplayMode(1);
    e->setColumnHeaderDisplayMode(2);
    e->setRulerVisible(true);
    e->setRulerMeasurementUnits(QStringLiteral("Centimeters"));
    e->setIsStatusVisible(false);
    e->setNotesDisplayedInline(false);
    e->setNoteHeight(150);
    e->setDrawerDisplayMode(1);
    e->setDrawerWidth(220);
    e->setFindTerms({QStringLiteral("trip"), QStringLiteral("pack")});
    // The editor state refers to rows and columns by identifier, so these calls have to come after
    // the rows and columns are made.
    e->setHoistedItemIDs({a->identifier()});
    e->setSelectedItemIDs({a1->identifier(), a2->identifier()});
    e->setSelectedColumnIDs({f.number->identifier()});
    e->setSelectedCharacterRange(platform::Range(3, 4));

    // The adornment is filled as a local object and handed back by setPageAdornment below; a
    // change made after that call would need another one.
    CVPageAdornment adornment = o->pageAdornment();
    adornment.setHeaderTopMargin(20);
    adornment.setShouldMirrorMargins(true);
    adornment.setValueOfTypeAtLocationPageIdentifier(make<CVTextStorage>(QStringLiteral("Left header")).get(),
                                                     CVPageAdornment::HeadersIdentifier, CVPageAdornment::LeftHeaderFooterName,
                                                     CVPageAdornment::MasterPagePageIdentifier);
    adornment.setValueOfTypeAtLocationPageIdentifier(make<CVTextStorage>(QStringLiteral("Page footer")).get(),
                                                     CVPageAdornment::FootersIdentifier, CVPageAdornment::CenterHeaderFooterName,
                                                     CVPageAdornment::FirstPagePageIdentifier);
    // Only the first page is marked as having its own headers and footers; the left header above
    // belongs to the master page.
    adornment.setCustomHeadersAndFootersAreActiveForPage(true, CVPageAdornment::FirstPagePageIdentifier);
    adornment.setFooterTopMarginForPageIdentifier(12, CVPageAdornment::FirstPagePageIdentifier);
    o->setPageAdornment(adornment);
    o->setAutogenerateLevelStyles(false);
    // Styles: the base style, a named style, a row's own and level styles, a column's, colours.
    o->baseStyle()->setValueForAttributeKey(14.0, QStringLiteral("font-size"));
    platform::Ref<VSNamedStyle> heading = o->styleContext()->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Heading"), nullptr, QString(), true, -1);
    heading->setValueForAttributeKey(9.0, QStringLiteral("font-weight"));
    // The row inherits from the named style, so the style has to be created before this line.
    a->style()->setInheritedStyles({platform::Ref<VSStyle>(heading.get())});
    a->styleForDepth(2)->setValueForAttributeKey(true, QStringLiteral("font-italic"));
    f.number->style()->setValueForAttributeKey(10.0, QStringLiteral("font-size"));
    o->setOutlineTitle(QStringLiteral("Trip planning"));
    o->setAlternateColor(QColor(240, 240, 255));
    o->setHorizontalGridColor(QColor(200, 200, 200));
    o->flushQueuedNotifications(); // summaries as a saved document has them

    // The values differ in type on purpose of the round trip: a size, a float, an int, a bool, a
    // signed char, a string and coded bytes. Without fromValue<signed char> the orientation would
    // be stored as an int.
    f.printInfo = {
        {QStringLiteral("NSPaperSize"), QSizeF(595, 842)},
        {QStringLiteral("NSScalingFactor"), QVariant::fromValue(0.9f)},
        {QStringLiteral("NSCopies"), 2},
        {QStringLiteral("NSHorizontallyCentered"), true},
        {QStringLiteral("NSOrientation"), QVariant::fromValue<signed char>(1)},
        {QStringLiteral("NSPrinterName"), QStringLiteral("Office")},
        {QStringLiteral("NSPrintAllPages"), QVariant::fromValue(CVPrintInfoCodedValue{QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 15)})},
    };
    return f;
}

// Compressed and Package each switch on one exporter setting in writeDocument, and Flat leaves
// both off. A compressed package cannot be asked for.
enum class Container { Flat, Compressed, Package };

// Writes the whole document; answers the index file's bytes and the wrapper.
inline Ref<platform::FileWrapper> writeDocument(CVOutline *outline, Container container, const std::optional<QVariantMap> &printInfo = {},
                                               CVXSLPlugin *plugin = nullptr)
{
    CVXMLExporter exporter(outline, 0x08000100, CVXMLExporter::SaveOperationPlain, plugin);
    // Both settings are passed even when false, so the form written does not hang on the
    // exporter's defaults.
    exporter.setCompressesXML(container == Container::Compressed);
    exporter.setShouldWriteAsWrapper(container == Container::Package);
    exporter.setPrintInfo(printInfo);
    return exporter.writeToFileWrapper();
}

// A missing wrapper and a package without contents.xml both give an empty array. Nothing is
// unpacked here: for a compressed document the bytes come back as the wrapper holds them.
inline QByteArray indexBytes(platform::FileWrapper *wrapper)
{
    if (!wrapper)
        return QByteArray();
    if (wrapper->isDirectory()) {
        // value() answers an empty Ref for a missing name, so get() gives null. For a name that
        // exists, the directory wrapper still holds the entry after the temporary Ref is gone.
        platform::FileWrapper *index = wrapper->fileWrappers().value(QStringLiteral("contents.xml")).get();
        return index ? index->regularFileContents() : QByteArray();
    }
    return wrapper->regularFileContents();
}

// Answers null when loading fails. In that case reason is set and printInfo stays untouched; on
// success it is the other way round. Either pointer may be left out.
inline Ref<CVOutline> readDocument(platform::FileWrapper *wrapper, std::optional<QVariantMap> *printInfo = nullptr, QString *reason = nullptr)
{
    auto outline = make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    if (!importer.loadXMLDocumentFromFileWrapper(wrapper)) {
        if (reason)
            *reason = importer.failureReason();
        return nullptr;
    }
    // Drops what loading has queued instead of delivering it, so the outline stays as the importer
    // left it. makeRichFixture flushes its queue instead.
    outline->cancelQueuedNotifications();
    if (printInfo)
        *printInfo = importer.printInfo();
    return outline;
}

// Expects CORVEL_SOURCE_DIR to be set: with /src the path tests/a.cv3 becomes /src/tests/a.cv3,
// while an unset variable gives /tests/a.cv3 at the file system's root.
inline QString sourcePath(const QString &relative)
{
    return qEnvironmentVariable("CORVEL_SOURCE_DIR") + u'/' + relative;
}

} // namespace xmltest
