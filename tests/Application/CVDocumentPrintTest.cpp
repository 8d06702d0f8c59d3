#include "CVDocumentTestSupport.h"

#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVPrintInfoExtensions.h"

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

} // namespace
