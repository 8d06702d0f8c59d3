// Documents and the foreign formats: export through the writers, opening
// through the readers, and what fails.
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "CVDocumentTestSupport.h"
#include "Importing/CVImportLimits.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSStyle.h"
#include "support/XMLConformance.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/AppKit/SavePanel.h"

#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include <functional>

using namespace doctest;

namespace {

void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class ExchangeFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(),
                                                  [] { return Ref<platform::Document>(platform::make<CVDocument>()); });
        CVDocumentForeignOutlines::registerReaders();
    }
    static Ref<CVDocument> richDocument();
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPlainTextStringEncoding"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVDefaultStringEncoding"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLastExportedTypeKey);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPTESpacesPerLevel"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPTESpacesBetweenColumns"));
        DocumentFixture::TearDown();
    }
};

TEST_F(ExchangeFixture, ExportedOPMLOpensWithItsNameAndTypeAndSavesBackAsOPML)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("one"), QStringLiteral("two & <three>")});
    doc->setFileType(CVOPMLDocumentType); // what the Export panel's choice does for the write
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("Trip.opml")), platform::Document::SaveToOperation));
    const QByteArray written = bytes(path(QStringLiteral("Trip.opml")));
    EXPECT_TRUE(written.contains("<title>Trip</title>")) << written.constData();

    Ref<CVDocument> opened = open(path(QStringLiteral("Trip.opml")), CVOPMLDocumentType);
    ASSERT_TRUE(opened);
    EXPECT_EQ(rows(opened.get()), (QStringList{QStringLiteral("one"), QStringLiteral("two & <three>")}));
    EXPECT_EQ(opened->fileType(), CVOPMLDocumentType);
    EXPECT_FALSE(opened->outline()->storeCompressed());
    addRow(opened.get(), QStringLiteral("four"));
    ASSERT_TRUE(save(opened.get(), opened->fileName()));
    EXPECT_TRUE(bytes(path(QStringLiteral("Trip.opml"))).contains("<outline text=\"four\"/>"));
}

TEST_F(ExchangeFixture, EveryExportTypeWritesItsFormat)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("alpha"), QStringLiteral("beta")});
    const struct {
        QString type;
        QString file;
        QByteArray expected;
    } cases[] = {
        {NSStringPboardType, QStringLiteral("t.txt"), "alpha"},
        {CVNeatoStringPboardType, QStringLiteral("p.txt"), "alpha"},
        {CVMORETextDocumentType, QStringLiteral("m.txt"), "- alpha\r- beta\r"},
        {CVStringsDocumentType, QStringLiteral("s.strings"), "/*  */\n\"alpha\" = \"alpha\";\n\n"},
        {CVRTFPboardType, QStringLiteral("r.rtf"), "{\\rtf1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        doc->setFileType(c.type);
        ASSERT_TRUE(save(doc.get(), path(c.file), platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        EXPECT_TRUE(bytes(path(c.file)).contains(c.expected)) << bytes(path(c.file)).constData();
    }
    doc->setFileType(CVRTFDPboardType);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("r.rtfd")), platform::Document::SaveToOperation));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("r.rtfd/TXT.rtf"))).isFile());

    // RTF and RTFD open again as the rows they show, without the gutter's symbols.
    for (const char *file : {"r.rtf", "r.rtfd"}) {
        SCOPED_TRACE(file);
        Ref<CVDocument> rtf = open(path(QString::fromLatin1(file)), QString::fromLatin1(file).endsWith(QLatin1String("rtfd"))
                                                                        ? CVRTFDPboardType
                                                                        : CVRTFPboardType);
        ASSERT_TRUE(rtf);
        EXPECT_EQ(rows(rtf.get()), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
        EXPECT_EQ(rtf->outline()->columnCountExcludingNoteColumn(), 1);
    }
}

TEST_F(ExchangeFixture, TextFilesOpenAsUntitledOutlinesWithoutTheStatusColumn)
{
    writeFile(path(QStringLiteral("list.txt")), "Trip\n\tBook\tsoon\nShip\n");
    Ref<CVDocument> doc = open(path(QStringLiteral("list.txt")), NSStringPboardType);
    ASSERT_TRUE(doc);
    EXPECT_EQ(rows(doc.get()), (QStringList{QStringLiteral("Trip"), QStringLiteral("Ship")}));
    EXPECT_EQ(doc->outline()->rootItem()->children().front()->children().size(), 1u);
    EXPECT_FALSE(doc->outline()->editorState()->isStatusVisible());
    EXPECT_EQ(doc->outline()->columnCountExcludingNoteColumn(), 2);
}

TEST_F(ExchangeFixture, TextTheChosenEncodingCannotHoldFailsTheExportAndWritesNothing)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("na\u00efve \u2603")});
    platform::UserDefaults::standardUserDefaults().setObjectForKey(
        platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingASCII), QStringLiteral("CVPlainTextStringEncoding"));
    doc->setFileType(NSStringPboardType);
    EXPECT_FALSE(save(doc.get(), path(QStringLiteral("x.txt")), platform::Document::SaveToOperation));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.txt"))));
    EXPECT_TRUE(doc->lastError().contains(QStringLiteral("can not be saved with the selected text encoding"))) << doc->lastError().toStdString();
}

TEST_F(ExchangeFixture, ADamagedOPMLFileDoesNotOpen)
{
    writeFile(path(QStringLiteral("bad.opml")), "<opml><body><outline text=\"a\"></body>");
    EXPECT_FALSE(open(path(QStringLiteral("bad.opml")), CVOPMLDocumentType));
}

TEST_F(ExchangeFixture, TheFormatPopUpOffersTheNativeAndTheExportTypesByName)
{
    QComboBox popUp;
    CVDocumentExchange::fillFormatPopUp(&popUp);
    ASSERT_EQ(popUp.count(), 1 + CVDocumentExchange::exportTypes().size());
    EXPECT_EQ(popUp.itemData(0).toString(), CVXMLDocumentType);
    EXPECT_EQ(popUp.findData(CVOPMLDocumentType), 1);
    EXPECT_EQ(popUp.itemText(1), QStringLiteral("OPML"));
    EXPECT_EQ(platform::DocumentController::shared()->fileExtensionsFromType(CVRTFDPboardType), QStringList{QStringLiteral("rtfd")});
    EXPECT_EQ(platform::DocumentController::shared()->typeFromFileExtension(QStringLiteral("opml")), CVOPMLDocumentType);
}

TEST_F(ExchangeFixture, ExportingThroughThePanelWritesTheChosenTypeAndKeepsTheDocument)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("one"), QStringLiteral("two")});
    QStringList offered;
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto *save = dynamic_cast<platform::SavePanel *>(&panel);
        if (!save || !save->hasFormatPopUp())
            return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
        for (int i = 0; i < save->formatPopUp()->count(); ++i)
            offered << save->formatPopUp()->itemText(i);
        save->formatPopUp()->setCurrentIndex(save->formatPopUp()->findData(CVOPMLDocumentType));
        EXPECT_EQ(save->requiredFileType(), QStringLiteral("opml"));
        panel.setDirectoryPath(dir.path());
        return platform::Panel::Answer{platform::Panel::OKButton, {}, QStringLiteral("Exported")};
    });
    doc->runModalSavePanelForSaveOperation(platform::Document::SaveToOperation, nullptr);
    EXPECT_EQ(offered.value(0), CVXMLDocumentType);
    EXPECT_TRUE(offered.contains(QStringLiteral("Rich Text Format (RTF)")));
    EXPECT_TRUE(bytes(path(QStringLiteral("Exported.opml"))).contains("<outline text=\"two\"/>"));
    // An export leaves the document's own file and type alone and remembers the type.
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(doc->fileName().isEmpty());
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().objectForKey(CVLastExportedTypeKey).toString(), CVOPMLDocumentType);
}

// The whole outline as text: the column titles, then per row its cells
// joined by "|", "+" when expanded, "[state]" of its status box and
// "{note}", two spaces a level.
QString describe(CVDocument *doc)
{
    CVOutline *outline = doc->outline();
    QStringList titles;
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn()) {
            columns << column;
            titles << column->title() + (column->typeCode() == CVCheckboxColumnType ? QStringLiteral("[]") : QString());
        }
    QString out = titles.join(QLatin1Char('|')) + QLatin1Char('\n');
    std::function<void(CVItem *, int)> walk = [&](CVItem *row, int level) {
        for (const Ref<CVItem> &child : row->children()) {
            QStringList cells;
            for (CVColumn *column : columns)
                cells << (column->typeCode() == CVCheckboxColumnType
                              ? QString::number(child->stateInColumn(column))
                              : child->stringValueForColumn(column).replace(QLatin1Char('\n'), QLatin1Char('/')));
            while (cells.size() > 1 && cells.last().isEmpty())
                cells.removeLast();
            out += QString(level * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|'));
            if (child->isExpanded())
                out += QLatin1Char('+');
            if (const int state = child->stateInColumn(outline->statusColumn()); state != 0 && outline->editorState()->isStatusVisible())
                out += QStringLiteral("[%1]").arg(state);
            if (const QString note = child->stringValueForNoteColumn(); !note.isEmpty())
                out += QStringLiteral("{%1}").arg(QString(note).replace(QLatin1Char('\n'), QLatin1Char('/')));
            out += QLatin1Char('\n');
            walk(child.get(), level + 1);
        }
    };
    walk(outline->rootItem(), 0);
    return out;
}

// Several columns (one titled with a character no XML name holds, one of
// checkboxes), notes of several lines, status boxes, a collapsed row with
// children, text beyond ASCII.
Ref<CVDocument> ExchangeFixture::richDocument()
{
    Ref<CVDocument> doc = newDocument({});
    CVOutline *outline = doc->outline();
    outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    auto addColumn = [&](const QString &title, int type) {
        Ref<CVColumn> column = platform::make<CVColumn>(type, outline, QString());
        column->setTitle(title);
        outline->addColumn(column.get());
        return column.get();
    };
    CVColumn *area = addColumn(QStringLiteral("Area (m\u00b2)"), CVRichTextColumnType);
    CVColumn *done = addColumn(QStringLiteral("Done"), CVCheckboxColumnType);
    CVColumn *owner = addColumn(QStringLiteral("Owner"), CVRichTextColumnType);
    outline->editorState()->setIsStatusVisible(true);
    auto add = [&](CVItem *parent, const QString &text, const QString &note = QString()) {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(text, outline->outlineColumn());
        if (!note.isEmpty())
            row->setStringForColumn(note, outline->noteColumn());
        parent->addChildItem(row.get());
        return row.get();
    };
    CVItem *plan = add(outline->rootItem(), QStringLiteral("Plan the trip \u2708"), QStringLiteral("Two weeks\nin May"));
    CVItem *book = add(plan, QStringLiteral("Book the caf\u00e9"));
    CVItem *pack = add(plan, QStringLiteral("Pack"));
    add(pack, QStringLiteral("Socks"), QStringLiteral("wool\nthick"));
    CVItem *resize = add(outline->rootItem(), QStringLiteral("Gr\u00f6\u00dfe \u00e4ndern"));
    plan->setIsExpanded(true);
    plan->setStateInColumn(2, outline->statusColumn());
    resize->setStateInColumn(1, outline->statusColumn());
    book->setStringForColumn(QStringLiteral("12"), area);
    book->setStateInColumn(2, done);
    book->setStringForColumn(QStringLiteral("Zo\u00eb"), owner);
    resize->setStringForColumn(QStringLiteral("3.5"), area);
    doc->undoManager()->removeAllActions();
    return doc;
}

TEST_F(ExchangeFixture, EveryFormatReadsBackWithOnlyTheLossesItImplies)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(4, QStringLiteral("CVPTESpacesPerLevel"));
    defaults.setObjectForKey(2, QStringLiteral("CVPTESpacesBetweenColumns"));
    Ref<CVDocument> doc = richDocument();
    const QString original = describe(doc.get());
    struct Case {
        QString type;
        QString file;
        QString expected;
    };
    // OPML keeps it all. The others lose what docs/exchange-formats.md says: the
    // collapsed row's children (tabbed text, plain text and RTF lose nothing
    // else), column titles and status (MORE), everything but keys and values
    // (strings). Plain text is laid out with the spacing Corvel ships with.
    const QString visible = QString(original).remove(QRegularExpression(QStringLiteral("\n    Socks[^\n]*")));
    ASSERT_NE(visible, original);
    const Case cases[] = {
        {CVOPMLDocumentType, QStringLiteral("rich.opml"), original},
        {NSStringPboardType, QStringLiteral("tabs.txt"), visible},
        {CVNeatoStringPboardType, QStringLiteral("plain.txt"), visible},
        {CVMORETextDocumentType, QStringLiteral("more.txt"),
         QString::fromUtf8("Topic|Column 1|Column 2[]|Column 3\nPlan the trip \xE2\x9C\x88||0+{Two weeks/in May}\n  Book the caf\xC3\xA9|12|2|Zo\xC3\xAB\n  Pack||0\nGr\xC3\xB6\xC3\x9F" "e \xC3\xA4ndern|3.5|0\n")},
        {CVRTFPboardType, QStringLiteral("rich.rtf"), visible},
        {CVRTFDPboardType, QStringLiteral("rich.rtfd"), visible},
        {CVStringsDocumentType, QStringLiteral("rich.strings"),
         QString::fromUtf8("Key|Value\nPlan the trip \xE2\x9C\x88\nBook the caf\xC3\xA9|12\nPack\nSocks\nGr\xC3\xB6\xC3\x9F" "e \xC3\xA4ndern|3.5\n")},
    };
    platform::DocumentController *controller = platform::DocumentController::shared();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        doc->setFileType(c.type);
        const QString file = path(c.file);
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        if (c.type == CVOPMLDocumentType) {
            xmlconformance::expectConforming(bytes(file));
            // The program OPML is most often read with takes the notes as paragraphs.
            if (const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc")); !pandoc.isEmpty()) {
                QProcess run;
                run.start(pandoc, {QStringLiteral("-f"), QStringLiteral("opml"), QStringLiteral("-t"), QStringLiteral("plain"), file});
                ASSERT_TRUE(run.waitForFinished(60000));
                const QString text = QString::fromUtf8(run.readAllStandardOutput());
                EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
                for (const char *expected : {"Two weeks in May", "wool thick", "Book the caf\u00e9"})
                    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
            }
        }
        if (c.type == CVRTFPboardType) {
            // Word-processor readers see the rows, the notes and the symbols, not RTF's codes.
            for (const QStringList &reader : {QStringList{QStringLiteral("pandoc"), QStringLiteral("-f"), QStringLiteral("rtf"),
                                                          QStringLiteral("-t"), QStringLiteral("plain")},
                                              QStringList{QStringLiteral("unrtf"), QStringLiteral("--html"), QStringLiteral("--nopict")}}) {
                const QString program = QStandardPaths::findExecutable(reader.first());
                if (program.isEmpty())
                    continue;
                SCOPED_TRACE(reader.first().toStdString());
                QProcess run;
                run.start(program, reader.mid(1) << file);
                ASSERT_TRUE(run.waitForFinished(60000));
                EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
                QString text = QString::fromUtf8(run.readAllStandardOutput());
                if (reader.first() == QLatin1String("unrtf")) { // its text form has no characters beyond Latin-1
                    QTextDocument html;
                    html.setHtml(text);
                    text = html.toPlainText();
                }
                for (const char *expected : {"Plan the trip", "in May", "Book the caf\u00e9", "Zo\u00eb", "Gr\u00f6\u00dfe", "\u25bc", "\u2713"})
                    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("\\u"))) << text.toStdString();
            }
        }
        Ref<CVDocument> back = open(file, controller->typeForFile(file));
        ASSERT_TRUE(back) << controller->lastOpenError().toStdString();
        EXPECT_EQ(describe(back.get()).toStdString(), c.expected.toStdString()) << bytes(file).left(3000).constData();
    }
    EXPECT_EQ(describe(doc.get()), original);
}

// Rows a reader could put at another level: one without a handle whose
// topic is empty, values and notes of several lines (a blank line, a tab
// opening a line), each under rows that follow them.
TEST_F(ExchangeFixture, TabbedAndMORETextBringEveryRowBackAtItsLevel)
{
    Ref<CVDocument> doc = newDocument({});
    CVOutline *outline = doc->outline();
    outline->editorState()->setIsStatusVisible(false);
    Ref<CVColumn> owner = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    owner->setTitle(QStringLiteral("Owner"));
    outline->addColumn(owner.get());
    auto add = [&](CVItem *parent, const QString &topic, const QString &ownerValue = QString()) {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(topic, outline->outlineColumn());
        if (!ownerValue.isEmpty())
            row->setStringForColumn(ownerValue, owner.get());
        parent->addChildItem(row.get());
        row->setIsExpanded(true);
        return row.get();
    };
    CVItem *a = add(outline->rootItem(), QStringLiteral("A"));
    a->setStringForColumn(QStringLiteral("n1\n\n\tn2"), outline->noteColumn());
    CVItem *unnamed = add(a, QString(), QStringLiteral("x"));
    unnamed->style()->setValueForAttribute(QStringLiteral("never"), CVItemHandleDrawingModeAttribute);
    add(unnamed, QStringLiteral("C\nc2"), QStringLiteral("o1\no2\no3"));
    add(a, QStringLiteral("D"));
    add(outline->rootItem(), QStringLiteral("E"));
    doc->undoManager()->removeAllActions();

    // Notes come back as notes (without their blank lines and opening tabs),
    // later lines of values as rows under their row; every row of the outline
    // keeps its level, and rows whose children were written open.
    const QString rows = QStringLiteral("A+{n1/n2}\n  |x+\n    C|o1+\n      c2|o2\n      |o3\n  D\nE\n");
    const struct {
        QString type;
        const char *file;
        QString expected;
    } cases[] = {
        // The title line names the columns.
        {NSStringPboardType, "levels.txt", QStringLiteral("Topic|Owner\n") + rows},
        {CVMORETextDocumentType, "levels-more.txt", QStringLiteral("Topic|Column 1\n") + rows},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        doc->setFileType(c.type);
        const QString file = path(QString::fromLatin1(c.file));
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation));
        Ref<CVDocument> back = open(file, platform::DocumentController::shared()->typeForFile(file));
        ASSERT_TRUE(back);
        EXPECT_EQ(describe(back.get()).toStdString(), c.expected.toStdString()) << bytes(file).constData();
    }
}

// The RTF layout wraps values inside their columns and indents notes
// under their row; opening it puts every row, value and note back.
TEST_F(ExchangeFixture, RTFExportOpensAsTheRowsItShows)
{
    Ref<CVDocument> doc = newDocument({});
    CVOutline *outline = doc->outline();
    outline->editorState()->setIsStatusVisible(true);
    outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    outline->outlineColumn()->setWidth(110);
    Ref<CVColumn> owner = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    owner->setTitle(QStringLiteral("Owner"));
    owner->setWidth(60);
    outline->addColumn(owner.get());
    auto add = [&](CVItem *parent, const QString &topic, const QString &ownerValue = QString(), const QString &note = QString()) {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(topic, outline->outlineColumn());
        if (!ownerValue.isEmpty())
            row->setStringForColumn(ownerValue, owner.get());
        if (!note.isEmpty())
            row->setStringForColumn(note, outline->noteColumn());
        parent->addChildItem(row.get());
        return row.get();
    };
    CVItem *a = add(outline->rootItem(), QStringLiteral("Alpha"), QString(), QStringLiteral("first paragraph\nsecond paragraph"));
    CVItem *b = add(a, QStringLiteral("Beta has a topic far too long for its column"), QStringLiteral("Ann and Bob"));
    CVItem *c = add(b, QStringLiteral("Gamma"), QStringLiteral("one\ntwo"));
    add(c, QStringLiteral("Delta"));
    add(outline->rootItem(), QStringLiteral("Epsilon"));
    for (CVItem *parent : {a, b, c})
        parent->setIsExpanded(true);
    b->setStateInColumn(2, outline->statusColumn());
    c->setStateInColumn(1, outline->statusColumn());
    // The states as an opened outline shows them: a row with children sums theirs up.
    outline->rootItem()->finishedLoadingFromArchive();
    doc->undoManager()->removeAllActions();
    const QString original = describe(doc.get());

    for (const QString &type : {CVRTFPboardType, CVRTFDPboardType}) {
        SCOPED_TRACE(type.toStdString());
        doc->setFileType(type);
        const QString file = path(type == CVRTFPboardType ? QStringLiteral("layout.rtf") : QStringLiteral("layout.rtfd"));
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation));
        Ref<CVDocument> back = open(file, type);
        ASSERT_TRUE(back);
        EXPECT_EQ(describe(back.get()).toStdString(), original.toStdString());
        EXPECT_TRUE(back->outline()->editorState()->isStatusVisible());
    }
}

// Plain text gives back levels, notes and wrapped values; columns only
// where the layout parts them. Lists written by hand read as before.
TEST_F(ExchangeFixture, PlainTextComesBackAsFarAsItsLayoutParts)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(4, QStringLiteral("CVPTESpacesPerLevel"));
    defaults.setObjectForKey(2, QStringLiteral("CVPTESpacesBetweenColumns"));
    const struct {
        const char *beta, *who; // the second row's topic and value
        const char *expected;
    } outlines[] = {
        {"Beta", "Ann Lee-Smith and friends", "Topic|Who\nAlpha+{first/third}\n  Beta|Ann Lee-Smith and friends+\n    Gamma\n"},
        // A topic wider than its column runs over the column's edge: the values stay in the topic.
        {"Beta-Bartholomew", "Ann", "Topic                 Who\nAlpha+{first/third}\n  Beta-Bartholomew  Ann+\n    Gamma\n"},
    };
    for (const auto &c : outlines) {
        SCOPED_TRACE(c.who);
        Ref<CVDocument> doc = newDocument({});
        CVOutline *outline = doc->outline();
        outline->editorState()->setIsStatusVisible(false);
        outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
        outline->outlineColumn()->setPlainTextExportWidth(20);
        Ref<CVColumn> who = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        who->setTitle(QStringLiteral("Who"));
        who->setPlainTextExportWidth(12);
        outline->addColumn(who.get());
        auto add = [&](CVItem *parent, const QString &text) {
            Ref<CVItem> row = outline->newItem();
            row->setStringForColumn(text, outline->outlineColumn());
            parent->addChildItem(row.get());
            parent->setIsExpanded(true);
            return row.get();
        };
        CVItem *alpha = add(outline->rootItem(), QStringLiteral("Alpha"));
        alpha->setStringForColumn(QStringLiteral("first\n\nthird"), outline->noteColumn());
        CVItem *beta = add(alpha, QString::fromUtf8(c.beta));
        beta->setStringForColumn(QString::fromUtf8(c.who), who.get());
        add(beta, QStringLiteral("Gamma"));
        doc->setFileType(CVNeatoStringPboardType);
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("own.txt")), platform::Document::SaveToOperation));
        for (const QString &type : {NSStringPboardType, CVNeatoStringPboardType}) {
            Ref<CVDocument> back = open(path(QStringLiteral("own.txt")), type);
            ASSERT_TRUE(back);
            EXPECT_EQ(describe(back.get()).toStdString(), c.expected) << bytes(path(QStringLiteral("own.txt"))).constData();
        }
    }

    const struct {
        const char *text;
        const char *expected;
    } others[] = {
        {"Notes\n- one\n  two\n", "Topic\nNotes\none\ntwo\n"},
        {"Shopping list\n  eggs\n  milk\n", "Topic\nShopping list\neggs\nmilk\n"},
        {"Name  Phone\nAnn  555\n", "Topic\nName  Phone\nAnn  555\n"},
        {"- a\n    - b\n", "Topic\na\n- b\n"},
    };
    for (const auto &c : others) {
        SCOPED_TRACE(c.text);
        writeFile(path(QStringLiteral("other.txt")), c.text);
        for (const QString &type : {NSStringPboardType, CVNeatoStringPboardType}) {
            Ref<CVDocument> doc = open(path(QStringLiteral("other.txt")), type);
            ASSERT_TRUE(doc);
            EXPECT_EQ(describe(doc.get()).toStdString(), c.expected);
        }
    }
}

// Someone else's RTF, even with a title and a bulleted list, is read one row per line.
TEST_F(ExchangeFixture, RTFFromElsewhereIsReadLineByLine)
{
    writeFile(path(QStringLiteral("letter.rtf")),
              "{\\rtf1\\ansi Shopping\\par\\par \\u8226?\\tab Eggs\\par \\u8226?\\tab Milk\\par}");
    Ref<CVDocument> doc = open(path(QStringLiteral("letter.rtf")), CVRTFPboardType);
    ASSERT_TRUE(doc);
    EXPECT_EQ(describe(doc.get()).toStdString(), "Topic|Column 1\nShopping\n\n\u2022|Eggs\n\u2022|Milk\n");
}

// A text of someone else's that only looks like a list keeps its first line as a row.
TEST_F(ExchangeFixture, TextFromElsewhereKeepsItsFirstLineAndItsBullets)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"Plan\n\tNot a handle\n- Two\n", "Topic\nPlan\n  Not a handle\nTwo\n"},
        {"Shopping\neggs\n* milk\n", "Topic\nShopping\neggs\n* milk\n"},
        {"* one\n* two\n\t+ three\n", "Topic\none\ntwo+\n  three\n"},
        // Plain lines under bulleted rows stay rows: nothing shows they are notes.
        {"- Groceries\n\tmilk\n\teggs\n- Hardware\n\tnails\n", "Topic\nGroceries+\n  milk\n  eggs\nHardware+\n  nails\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(path(QStringLiteral("other.txt")), c.text);
        Ref<CVDocument> doc = open(path(QStringLiteral("other.txt")), NSStringPboardType);
        ASSERT_TRUE(doc);
        EXPECT_EQ(describe(doc.get()).toStdString(), c.expected);
        EXPECT_FALSE(doc->outline()->editorState()->isStatusVisible());
    }
}

TEST_F(ExchangeFixture, UnicodeTextFilesOpenRightlyWithMacRomanAsTheDefaultEncoding)
{
    platform::UserDefaults::standardUserDefaults().setObjectForKey(
        platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingMacRoman), QStringLiteral("CVDefaultStringEncoding"));
    const QString text = QStringLiteral("Caf\u00e9\n\tZo\u00eb \u2014 \u65e5\u672c\n");
    const struct {
        const char *file;
        QByteArray data;
    } cases[] = {
        {"utf16.txt", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
        {"utf8.txt", text.toUtf8()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(path(QString::fromLatin1(c.file)), c.data);
        Ref<CVDocument> doc = open(path(QString::fromLatin1(c.file)), NSStringPboardType);
        ASSERT_TRUE(doc);
        EXPECT_EQ(describe(doc.get()), QStringLiteral("Topic\nCaf\u00e9\n  Zo\u00eb \u2014 \u65e5\u672c\n"));
    }
    // Bytes that are not UTF-8 are the default's.
    writeFile(path(QStringLiteral("roman.txt")), "caf\x8E");
    Ref<CVDocument> roman = open(path(QStringLiteral("roman.txt")), NSStringPboardType);
    ASSERT_TRUE(roman);
    EXPECT_EQ(rows(roman.get()), QStringList{QStringLiteral("caf\u00e9")});
}

TEST_F(ExchangeFixture, FilesPastTheImportBoundsDoNotOpenAndSayWhy)
{
    QByteArray text, opml = "<opml><body>";
    for (int i = 0; i <= CVImportLimits::MaxDepth; ++i) {
        text += QByteArray(i, '\t') + "r\n";
        opml += "<outline text=\"r\">";
    }
    for (int i = 0; i <= CVImportLimits::MaxDepth; ++i)
        opml += "</outline>";
    opml += "</body></opml>";
    const struct {
        const char *file;
        QString type;
        QByteArray data;
    } cases[] = {
        {"deep.txt", NSStringPboardType, text},
        {"deep.opml", CVOPMLDocumentType, opml},
    };
    ScriptedUser user;
    platform::DocumentController *controller = platform::DocumentController::shared();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(path(QString::fromLatin1(c.file)), c.data);
        EXPECT_FALSE(controller->openDocumentWithContentsOfFileDisplay(path(QString::fromLatin1(c.file)), false));
        ASSERT_EQ(user.alertMessages.size(), 1);
        EXPECT_TRUE(user.alertMessages.takeFirst().contains(CVImportLimits::tooDeepReason()));
    }
}

TEST_F(ExchangeFixture, ATrackListOpensByItsContentWithItsFirstLineAsTitles)
{
    const QString list = QStringLiteral("Name\tArtist\tAlbum\tTime\nSo What\tMiles Davis\tKind of Blue\t9:22\n"
                                        "Blue in Green\tMiles Davis\tKind of Blue\t5:37\n");
    writeFile(path(QStringLiteral("Library.txt")),
              QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(list.utf16()), list.size() * 2));
    writeFile(path(QStringLiteral("Names.txt")), "Name\tPhone\nAnn\t555\n");
    platform::DocumentController *controller = platform::DocumentController::shared();
    EXPECT_EQ(controller->typeForFile(path(QStringLiteral("Library.txt"))), CViTunesExportDocumentType);
    EXPECT_EQ(controller->typeForFile(path(QStringLiteral("Names.txt"))), NSStringPboardType);
    EXPECT_FALSE(CVDocumentExchange::exportTypes().contains(CViTunesExportDocumentType));

    platform::Document *opened = controller->openDocumentWithContentsOfFileDisplay(path(QStringLiteral("Library.txt")), false);
    auto *doc = dynamic_cast<CVDocument *>(opened);
    ASSERT_TRUE(doc) << controller->lastOpenError().toStdString();
    EXPECT_EQ(describe(doc), QStringLiteral("Name|Artist|Album|Time\nSo What|Miles Davis|Kind of Blue|9:22\n"
                                            "Blue in Green|Miles Davis|Kind of Blue|5:37\n"));
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(doc->fileName().isEmpty());
}

TEST_F(ExchangeFixture, TheExportPanelSaysWhenCollapsedRowsAreLeftOut)
{
    Ref<CVDocument> doc = richDocument();
    QMap<QString, QString> notes;
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto *save = dynamic_cast<platform::SavePanel *>(&panel);
        if (save && save->hasFormatPopUp())
            for (const QString &type : {CVOPMLDocumentType, NSStringPboardType, CVRTFPboardType, CVXMLDocumentType}) {
                save->formatPopUp()->setCurrentIndex(save->formatPopUp()->findData(type));
                notes.insert(type, save->formatNote());
            }
        return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
    });
    doc->runModalSavePanelForSaveOperation(platform::Document::SaveToOperation, nullptr);
    platform::Panel::setDriver(nullptr);
    const QString leftOut = QStringLiteral("Rows inside collapsed rows are left out of this format. Expand them first to include them.");
    EXPECT_EQ(notes.value(NSStringPboardType), leftOut);
    EXPECT_EQ(notes.value(CVRTFPboardType), leftOut);
    EXPECT_EQ(notes.value(CVOPMLDocumentType), QString());
    EXPECT_EQ(notes.value(CVXMLDocumentType), QString());
}

} // namespace
