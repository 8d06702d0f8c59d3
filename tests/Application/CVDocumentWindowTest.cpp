#include "Application/CVDocumentWindowController.h"
#include "CVDocumentTestSupport.h"
#include "Interface/Outline/CVOutlineView.h"

#include <QMainWindow>

namespace {

using DocumentWindowTest = doctest::DocumentFixture;

TEST_F(DocumentWindowTest, TheDocumentMakesItsOneWindowAndIsItsDelegate)
{
    platform::Ref<CVDocument> doc = newDocument();
    doc->makeWindowControllers();
    ASSERT_EQ(doc->windowControllers().size(), 1u);
    auto *controller = dynamic_cast<CVDocumentWindowController *>(doc->windowControllers().front().get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(doc->windowDelegate(), controller);
    EXPECT_EQ(doc->delegate(), static_cast<CVDocumentDelegate *>(static_cast<CVDocumentWindowDelegate *>(controller)));
    EXPECT_EQ(controller->outlineView()->dataSource(), controller);
    EXPECT_EQ(controller->windowForSheet(), controller->window());

    // A synchronised document never shows the edited mark.
    doc->updateChangeCount(platform::Document::ChangeDone);
    controller->setDocumentEdited(true);
    EXPECT_TRUE(controller->window()->isWindowModified());
    controller->setDocumentEdited(false);
    doc->setSynchronizationIdentifier(QStringLiteral("sync"));
    static_cast<CVDocumentWindowDelegate *>(controller)->setDocumentEdited(true);
    EXPECT_FALSE(controller->window()->isWindowModified());
    controller->setDocumentEdited(false);

    doc->removeWindowController(controller);
    EXPECT_EQ(doc->windowDelegate(), nullptr);
}

} // namespace
