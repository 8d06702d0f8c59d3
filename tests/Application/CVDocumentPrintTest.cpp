#include "CVDocumentTestSupport.h"

#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVVariable.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableIdentifiers.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QProcess>
#include <QStandardPaths>

using namespace doctest;

namespace {

TEST_F(DocumentFixture, ColumnHeadersPrintByTheEditorsDisplayMode)
{
    Ref<CVDocument> doc = newDocument();
    CVOutline *outline = doc->outline();
    auto second = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    outline->insertColumnAtIndex(second.get(), outline->columns().size());
    struct Case {
        int mode;
        bool secondPrints;
        int behavior;
    };
    for (const Case &c : {Case{0, true, 0}, Case{2, false, 0}, Case{2, true, 1}, Case{1, false, 1}, Case{1, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " second prints " << c.secondPrints);
        outline->editorState()->setColumnHeaderDisplayMode(c.mode);
        outline->outlineColumn()->setPrints(true);
        second->setPrints(c.secondPrints);
        platform::PrintInfo info;
        doc->writePrintInfo(info);
        EXPECT_EQ(ext::columnHeaderPrintBehavior(info), c.behavior);
        EXPECT_EQ(ext::printingColumns(info).size(), c.secondPrints ? 2 : 1);
        ext::setPrintingColumns(info, {});
    }
}

TEST_F(DocumentFixture, SetPrintInfoSetsColumnsUndoablyAndKeepsNoColumnsInTheInfo)
{
    Ref<CVDocument> doc = newDocument();
    CVColumn *topic = doc->outline()->outlineColumn();
    ASSERT_TRUE(topic->prints()) << "creating the document changed no column";
    const int width = topic->plainTextExportWidth();
    platform::UndoManager::endTopLevelGroupings();
    doc->undoManager()->removeAllActions();

    platform::PrintInfo info = doc->printInfo();
    ext::setPrintingColumns(info, {});
    ext::setTextExportWidthForColumn(info, float(width + 13), topic);
    doc->setPrintInfo(info);
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(topic->prints());
    EXPECT_EQ(topic->plainTextExportWidth(), width + 13);
    EXPECT_TRUE(ext::printingColumns(doc->printInfo()).isEmpty());
    ASSERT_EQ(doc->undoManager()->undoCount(), 1) << "one step";
    doc->undoManager()->undo();
    EXPECT_TRUE(topic->prints());
    EXPECT_EQ(topic->plainTextExportWidth(), width);
}

TEST_F(DocumentFixture, PrintingToPDFShowsTheRowsInOrderAndAnEditedDocumentTakesThePrintTime)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    Ref<CVDocument> doc = newDocument({QStringLiteral("First row"), QStringLiteral("Second row"), QStringLiteral("Third row")});
    Ref<CVItem> child = doc->outline()->newItem();
    doc->outline()->rootItem()->firstChild()->addChildItem(child.get());
    child->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Nested row"))), doc->outline()->outlineColumn());
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("print.cv3"))));
    doc->updateChangeCount(platform::Document::ChangeDone);

    const QString pdf = path(QStringLiteral("out.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    const QStringList expected{"First row", "Nested row", "Second row", "Third row"};
    qsizetype at = 0;
    for (const QString &row : expected) {
        const qsizetype found = printed.indexOf(row, at);
        ASSERT_GE(found, 0) << row.toStdString() << " in " << printed.toStdString();
        at = found + row.size();
    }
    CVVariableDomain *domain = doc->variableDomain();
    EXPECT_EQ(domain->valueForIdentifier(CVDocumentTimestampVariableIdentifier),
              domain->valueForIdentifier(CVPrintJobTimestampVariableIdentifier))
        << "an edited document was last modified when it printed";

    // Not edited: the file's own time.
    doc->updateChangeCount(platform::Document::ChangeCleared);
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    EXPECT_EQ(domain->valueForIdentifier(CVDocumentTimestampVariableIdentifier).toDateTime(),
              QFileInfo(path(QStringLiteral("print.cv3"))).lastModified());
}

TEST_F(DocumentFixture, WithoutAHoistedRowTheSectionTitleIsTheDocumentTitle)
{
    Ref<CVDocument> doc = newDocument();
    doc->outline()->setOutlineTitle(QStringLiteral("Big Plans"));
    doc->_resetDocumentVariables();
    CVVariableDomain *domain = doc->variableDomain();
    const QVariant title = domain->valueForIdentifier(CVDocumentTitleVariableIdentifier);
    const QVariant section = domain->valueForIdentifier(CVSectionTitleVariableIdentifier);
    ASSERT_TRUE(title.canConvert<Ref<CVTextStorage>>());
    EXPECT_EQ(title.value<Ref<CVTextStorage>>()->string(), QStringLiteral("Big Plans"));
    EXPECT_EQ(section.value<Ref<CVTextStorage>>().get(), title.value<Ref<CVTextStorage>>().get());
}

// Both times show the user's short date and time formats as they stood when
// the document was made; a later change of the formats leaves them alike.
TEST_F(DocumentFixture, TimeVariablesShareTheFormatsOfTheirDay)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setStringForKey(QStringLiteral("%Y-%m-%d"), QStringLiteral("NSShortDateFormatString"));
    defaults.setStringForKey(QStringLiteral("%H.%M"), QStringLiteral("NSTimeFormatString"));
    Ref<CVDocument> doc = newDocument();
    CVVariableDomain *domain = doc->variableDomain();
    defaults.setStringForKey(QStringLiteral("%d/%m/%Y"), QStringLiteral("NSShortDateFormatString"));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (const QString *identifier : {&CVPrintJobTimestampVariableIdentifier, &CVDocumentTimestampVariableIdentifier}) {
        CVVariable *variable = domain->variableForIdentifier(*identifier);
        ASSERT_NE(variable, nullptr);
        const auto shown = variable->attributedStringForObjectAttributes(when, nullptr);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->string(), QStringLiteral("2026-03-04 05.06"));
    }
    EXPECT_EQ(domain->variableForIdentifier(CVPageNumberVariableIdentifier)->formatter(), nullptr);
    defaults.removeObjectForKey(QStringLiteral("NSShortDateFormatString"));
    defaults.removeObjectForKey(QStringLiteral("NSTimeFormatString"));
}

} // namespace
