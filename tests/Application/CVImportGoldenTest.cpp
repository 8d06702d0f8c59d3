// What the importers read from generated files of other programs stays what
// it was: each file of tests/support/ForeignFixture.h opens through the
// document's read road and is dumped (columns, then every row with its depth,
// expansion, cells and note) and compared with a dump kept in
// tests/Application/import-golden/. CORVEL_WRITE_IMPORT_GOLDEN=1 writes the
// dumps instead (for a change that means to read differently).
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "CVDocumentTestSupport.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "support/ForeignFixture.h"

using namespace doctest;

namespace {

namespace ff = corvel::foreignfixture;

void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QString escaped(QString s)
{
    return s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

QString dump(CVOutline *outline)
{
    QString out;
    const QList<CVColumn *> columns = outline->columns();
    for (CVColumn *column : columns)
        out += QStringLiteral("column %1 type %2%3%4\n")
                   .arg(escaped(column->title()), QString::number(column->typeCode()),
                        column == outline->outlineColumn() ? QStringLiteral(" outline") : QString(),
                        column == outline->noteColumn() ? QStringLiteral(" note") : QString());
    out += QStringLiteral("status visible %1\n").arg(outline->editorState()->isStatusVisible() ? 1 : 0);
    std::vector<std::pair<CVItem *, int>> stack;
    const auto &top = outline->rootItem()->children();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({it->get(), 0});
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        out += QString(depth, QLatin1Char('.')) + (item->isExpanded() ? QStringLiteral("+") : QStringLiteral("-"));
        if (CVColumn *status = outline->statusColumn())
            out += QStringLiteral(" [%1]").arg(item->stateInColumn(status));
        for (CVColumn *column : columns)
            out += QStringLiteral(" |") + escaped(item->stringValueForColumn(column));
        out += QLatin1Char('\n');
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), depth + 1});
    }
    return out;
}

QString goldenPath(const QString &name)
{
    return qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Application/import-golden/") + name + QStringLiteral(".txt");
}

class ImportGoldenFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        const auto factory = [] { return Ref<platform::Document>(platform::make<CVDocument>()); };
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(), factory);
        CVDocumentForeignOutlines::registerDocumentTypes(*platform::DocumentController::shared(), factory);
    }
};

} // namespace

TEST_F(ImportGoldenFixture, GeneratedFilesReadAsTheyAlwaysHave)
{
    const QList<ff::Row> rows = ff::rows(240);
    struct Case {
        const char *name;
        const char *file;
        QString type;
        QByteArray data;
    };
    const Case cases[] = {
        {"opml", "Generated.opml", CVOPMLDocumentType, ff::opml(rows)},
        // What the rows of a body meet besides rows: other elements, rows inside them,
        // a second body, text in rows, an undeclared entity, attributes in another order.
        {"opml-odd", "Odd.opml", CVOPMLDocumentType,
         "<?xml version=\"1.0\"?><opml version=\"1.0\"><head><expansionState>0, 3,x,5</expansionState></head><body>"
         "<outline text=\"A\" b=\"1\" a=\"2\">text in a row<outline a=\"3\" text=\"A1\" _status=\"checked\"/>"
         "<extra><outline text=\"hidden\" z=\"9\"/></extra><outline text=\"A2 &eacute;\" b=\"&nosuch;\" _note=\"n\"/>"
         "</outline><group><outline text=\"not a row\"/></group><outline text=\"B\"><outline text=\"B1\">"
         "<outline text=\"B1a\" c=\"x&#10;y\"/></outline></outline></body><body><outline text=\"C\" a=\"second\"/>"
         "</body><outline text=\"outside\"/></opml>"},
        {"tabbed-text", "Generated.txt", NSStringPboardType, ff::tabbedText(rows).toUtf8()},
        {"spaced-text", "Spaced.txt", NSStringPboardType, ff::spacedText(rows).toUtf8()},
        {"more-text", "Generated.moretext", CVMORETextDocumentType, ff::moreText(rows).toUtf8()},
        {"more", "Generated.more", CVMOREDocumentType, ff::moreFile(rows)},
        {"acta", "Generated.acta", CVActaDocumentType, ff::actaFile(rows)},
        {"plist", "Generated.plist", CVPlistDocumentType, ff::propertyList(rows)},
        {"sample", "Generated.sample", CVSampleDocumentType, ff::sample(rows).toUtf8()},
        {"rtf", "Generated.rtf", CVRTFPboardType, ff::rtf(rows)},
        {"concurrence", "Generated.concur", CVConcurrenceDocumentType, ff::concurrenceArchive(rows)},
    };
    const bool write = qEnvironmentVariableIntValue("CORVEL_WRITE_IMPORT_GOLDEN") == 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString file = path(QString::fromLatin1(c.file));
        if (c.type == CVConcurrenceDocumentType) {
            ASSERT_TRUE(QDir().mkpath(file));
            writeFile(file + QStringLiteral("/TextArchive.txtconcur"), c.data);
        } else {
            writeFile(file, c.data);
        }
        Ref<CVDocument> doc = open(file, c.type);
        ASSERT_TRUE(doc);
        const QString got = dump(doc->outline());
        QFile golden(goldenPath(QString::fromLatin1(c.name)));
        if (write) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(golden).path()));
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
            golden.write(got.toUtf8());
            continue;
        }
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
        const QString expected = QString::fromUtf8(golden.readAll());
        // Line by line, so a difference shows where it is.
        const QStringList a = expected.split(QLatin1Char('\n')), b = got.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QString x = i < a.size() ? a[i] : QStringLiteral("<none>");
            const QString y = i < b.size() ? b[i] : QStringLiteral("<none>");
            ASSERT_EQ(x.toStdString(), y.toStdString()) << "line " << i + 1;
        }
    }
}
