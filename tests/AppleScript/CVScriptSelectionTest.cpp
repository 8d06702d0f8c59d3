/*
 * Checks the "select" command, the selected property of rows and the selectedRows of a document,
 * with a window and without one. The document is a member of the fixture, so its window
 * controllers can be taken away after a test even when an ASSERT has ended it early. A test that
 * needs a selection makes the window controllers first, then sends commands and reads the
 * selection back by script, and asks the outline view itself about cell editing.
 */
#include "ScriptTestSupport.h"

#include "Interface/CVWindowController.h"
#include "Model/CVColumn.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"

namespace {

using namespace scripttest;

// Selection goes through the document window's outline view.
class CVScriptSelection : public ScriptFixture {
protected:
    // Takes the controllers from the front until none is left, reading the list afresh each time
    // because a removal changes it. The document is let go before the base class tears down, and
    // may be null if a test never opened one.
    void TearDown() override
    {
        if (doc)
            while (!doc->windowControllers().empty())
                doc->removeWindowController(doc->windowControllers().front().get());
        doc = nullptr;
        ScriptFixture::TearDown();
    }
    QStringList selected()
    {
        QStringList names;
        for (const QVariant &v : get(d + "/selectedRows").toList())
            names << CVScriptObject::fromVariant(v).as<CVItem>()->stringValueForOutlineColumn();
        return names;
    }

    Ref<CVDocument> doc;
    QString d;
};

TEST_F(CVScriptSelection, SelectRowsCellsAndNothing)
{
    doc = openDocument({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    CVItem *a = doc->outline()->rootItem()->children().at(0).get();
    // A row inside the collapsed a: it is in the outline and can be named as rows[1]/rows[1], but
    // it is not shown.
    Ref<CVItem> hidden = doc->outline()->newItem();
    a->addChildItem(hidden.get());
    a->setIsExpanded(false);
    doc->makeWindowControllers();
    d = docSpec(doc.get());

    run(QStringLiteral("select"), QString(), {}, QVariantList{ref(d + "/rows[2]"), ref(d + "/rows[3]")});
    EXPECT_EQ(selected(), QStringList({"b", "c"}));
    EXPECT_TRUE(get(d + "/rows[2]/selected").toBool());
    EXPECT_FALSE(get(d + "/rows[1]/selected").toBool());

    // Extending adds; a row inside a collapsed parent is not added.
    run(QStringLiteral("select"), QString(), {{QStringLiteral("Extending"), true}},
        QVariantList{ref(d + "/rows[1]/rows[1]"), ref(d + "/rows[1]")});
    EXPECT_EQ(selected(), QStringList({"a", "b", "c"}));

    // Not extending with nothing given clears the selection.
    run(QStringLiteral("select"), d, {}, QVariantList{});
    EXPECT_TRUE(selected().isEmpty());

    set(d + "/rows[3]/selected", true);
    EXPECT_EQ(selected(), QStringList({"c"}));

    // Selecting cells edits the first one's cell.
    const QString cell = QStringLiteral("/cells[id \"%1\"]").arg(doc->outline()->outlineColumn()->identifier());
    run(QStringLiteral("select"), QString(), {}, QVariantList{ref(d + "/rows[2]" + cell), ref(d + "/rows[3]" + cell)});
    CVOutlineView *view = CVDocumentScriptability::windowController(doc.get())->outlineView();
    EXPECT_TRUE(view->isEditing());
    ASSERT_NE(view->editingRow(), nullptr);
    // Cells of b and c were given, and the editor has to be on b, the first of them: rows[2] in
    // the script, index 1 here.
    EXPECT_EQ(view->editingRow()->item(), doc->outline()->rootItem()->children().at(1).get());
    view->endEditing();
}

TEST_F(CVScriptSelection, WithoutAWindowACellCannotBeSelected)
{
    doc = openDocument({QStringLiteral("a")});
    d = docSpec(doc.get());
    // No window controllers are made in this test, so there is no outline view to select in. A
    // cell and the document itself are refused with the same words.
    const QString cell = QStringLiteral("/rows[1]/cells[id \"%1\"]").arg(doc->outline()->outlineColumn()->identifier());
    EXPECT_EQ(failure([&] { run(QStringLiteral("select"), d + cell); }), QStringLiteral("Don't know how to select the given object."));
    EXPECT_EQ(failure([&] { run(QStringLiteral("select"), d); }), QStringLiteral("Don't know how to select the given object."));
}

} // namespace
