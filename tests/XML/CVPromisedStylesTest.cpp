// Rows read from a file hold no style objects until something needs them:
// their row and level styles are promised, and the texts of their cells share
// one valueless base style per column and style they take values from. None
// of that may show. Each test reads the same file twice, makes every style of
// the second outline at once (as every row had before), runs the same edits
// on both and compares everything the rest of the program sees: effective
// values, headings, order, the rows announced as changed, and the bytes written.
#include "XMLTestSupport.h"

#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/TestDocument.h"
#include "Platform/Text/AttributeNames.h"
#include "Model/NotificationRecorder.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "XML/CVOutlineDocumentXML.h"
#include "support/OutlineFixture.h"

#include <functional>

namespace {

using namespace xmltest;

// Members are destroyed in reverse order, so the outline goes before the document it was given a
// pointer to. Keep the document declared first.
struct Side {
    TestDocument document;
    Ref<CVOutline> outline;
};

// Drops the notifications queued and the undo steps recorded while loading, so the first edit of a
// test starts from nothing. A failed ASSERT here leaves only this function; the caller carries on.
void read(Side &side, const QByteArray &data)
{
    side.outline = make<CVOutline>(&side.document);
    CVXMLImporter importer(side.outline.get(), nullptr, false, false);
    ASSERT_TRUE(importer.loadXMLRepresentation(data));
    side.outline->cancelQueuedNotifications();
    side.document.clearUndo();
}

// The callback returns false to keep the walk going, so the result holds every descendant but not
// the root itself. The pointers are plain ones and belong to this outline alone; the same row in
// the other outline is a different object.
std::vector<CVItem *> rowsOf(CVOutline *outline)
{
    std::vector<CVItem *> rows;
    outline->rootItem()->iterateDescendents([&](CVItem *row) {
        rows.push_back(row);
        return false;
    });
    return rows;
}

// Edits look rows up by identifier because it is the one thing both outlines agree on. The callers
// use the result without checking it, so the identifier has to be in the outline.
CVItem *rowNamed(CVOutline *outline, const QString &identifier)
{
    for (CVItem *row : rowsOf(outline))
        if (row->identifier() == identifier)
            return row;
    return nullptr;
}

class CVPromisedStylesTest : public ::testing::Test {
protected:
    // Both sides read the same bytes, so identifiers and order match from the start. Only the
    // second side then has its styles made.
    void SetUp() override
    {
        const QByteArray file = corvel::fixture::outlineXML(120);
        read(lazy, file);
        read(made, file);
        for (CVItem *row : rowsOf(made.outline.get()))
            row->allStyles();
        // The root is not among the rows returned by rowsOf, so its styles are made separately.
        // What making them queued or recorded is then dropped, or it would count towards the first
        // step.
        made.outline->rootItem()->allStyles();
        made.outline->cancelQueuedNotifications();
        made.document.clearUndo();
    }

    // Runs one step on both sides and compares what each announced and shows.
    void both(const char *what, const std::function<void(CVOutline *)> &edit)
    {
        SCOPED_TRACE(what);
        QStringList announced[2];
        int i = 0;
        for (Side *side : {&lazy, &made}) {
            // The recorder is set up before the queue opens and lives past the flush, because the
            // announcements arrive during the flush.
            NotificationRecorder recorder(side->outline.get(), CVOutlineItemDidChangeNotification);
            side->outline->startQueuingNotifications();
            side->document.step([&] { edit(side->outline.get()); });
            side->outline->flushQueuedNotifications();
            // Rows are noted by identifier, as their pointers differ between the sides. The lists
            // keep order and repeats, so a row announced twice on one side only is a failure too.
            for (const QVariantMap &info : recorder.userInfos)
                announced[i].append(info.value(QStringLiteral("item")).value<CVItem *>()->identifier());
            ++i;
        }
        EXPECT_EQ(announced[0], announced[1]) << "the rows announced as changed";
        compare();
    }

    // Compares only the state after the undo; unlike in a step, the announced rows are not
    // recorded.
    void undoBoth(const char *what)
    {
        SCOPED_TRACE(what);
        for (Side *side : {&lazy, &made}) {
            side->outline->startQueuingNotifications();
            side->document.undoManager()->undo();
            side->outline->flushQueuedNotifications();
        }
        compare();
    }

    // Has to look at the first outline without making its promised styles, or the steps that
    // follow would no longer test anything. That is why it asks for made styles and never calls
    // style() or styleForDepth().
    void compare()
    {
        const std::vector<CVItem *> a = rowsOf(lazy.outline.get());
        const std::vector<CVItem *> b = rowsOf(made.outline.get());
        // Must stop here on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(a.size(), b.size());
        const VSStyleAttribute *attributes[] = {VSFontSizeStyleAttribute, VSFontItalicStyleAttribute,
                                                VSFontWeightStyleAttribute, CVAllowChildSortingStyleAttribute};
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(a[i]->identifier().toStdString());
            ASSERT_EQ(a[i]->identifier(), b[i]->identifier()) << "the order of the rows";
            EXPECT_EQ(a[i]->hasStyle(), b[i]->hasStyle());
            EXPECT_EQ(a[i]->currentlyDefinedStyleDepth(), b[i]->currentlyDefinedStyleDepth());
            EXPECT_EQ(a[i]->heading(), b[i]->heading());
            for (CVColumn *column : {lazy.outline->outlineColumn(), lazy.outline->noteColumn()}) {
                // Columns belong to their outline, so the counterpart is found by identifier
                // before its cell is read.
                CVColumn *other = made.outline->columnForIdentifier(column->identifier());
                CVTextStorage *ta = a[i]->valueForColumn(column).textStorage();
                CVTextStorage *tb = b[i]->valueForColumn(other).textStorage();
                // Negation turns both pointers into booleans: the cells must both hold a text or
                // both hold none.
                ASSERT_EQ(!ta, !tb);
                if (!ta)
                    continue;
                for (const VSStyleAttribute *attribute : attributes) {
                    EXPECT_EQ(ta->baseStyle()->valueForAttribute(attribute).toString().toStdString(),
                              tb->baseStyle()->valueForAttribute(attribute).toString().toStdString())
                        << attribute->key().toStdString();
                }
                // What layout draws with, worked out from the base style.
                if (ta->length() > 0) {
                    // Reading attributes at index 0 needs at least one character.
                    for (const QString &name : {platform::FontSizeAttributeName, platform::FontItalicAttributeName,
                                                platform::FontWeightAttributeName})
                        EXPECT_EQ(ta->attributesAtIndex(0).value(name).toString().toStdString(),
                                  tb->attributesAtIndex(0).value(name).toString().toStdString())
                            << name.toStdString();
                }
            }
            for (int depth = 0; depth < a[i]->currentlyDefinedStyleDepth(); ++depth) {
                // The two sides are asked differently on purpose. A promised style has no object,
                // so the first side answers with the nearest one that exists, while the second
                // must have a style at this very depth. Their values still have to agree.
                VSStyle *sa = a[i]->nearestMadeStyleForDepth(depth);
                for (const VSStyleAttribute *attribute : attributes)
                    EXPECT_EQ(sa->valueForAttribute(attribute), b[i]->madeStyleForDepth(depth)->valueForAttribute(attribute));
            }
        }
        // The written bytes cover what the attribute list above leaves out, such as a style
        // written by one side only.
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(lazy.outline.get()), CVOutlineXML::xmlRepresentation(made.outline.get()));
    }

    // Steps make single styles here as they need them, so later comparisons run on a mix of made
    // and promised ones.
    Side lazy;
    Side made;
};

TEST_F(CVPromisedStylesTest, RowsReadHoldNoStyleObjectsYetAnswerAsIfTheyDid)
{
    CVColumn *topic = lazy.outline->outlineColumn();
    const std::vector<CVItem *> rows = rowsOf(lazy.outline.get());
    VSStyle *shared = nullptr;
    for (CVItem *row : rows) {
        EXPECT_TRUE(row->hasStyle());
        // Asking for a made style returns null instead of making one. Depth 0 is the row's own
        // style; from 1 on come the level styles for the rows that many levels below it.
        EXPECT_EQ(row->madeStyleForDepth(0), nullptr);
        for (int depth = 1; depth < row->currentlyDefinedStyleDepth(); ++depth)
            EXPECT_EQ(row->madeStyleForDepth(depth), nullptr);
        CVTextStorage *text = row->valueForColumn(topic).textStorage();
        ASSERT_NE(text, nullptr);
        // The first top-level row supplies the reference, and the others must point to the very
        // same object, not just an equal one.
        if (row->level() == 1) {
            if (!shared)
                shared = text->baseStyle();
            EXPECT_EQ(text->baseStyle(), shared) << "top-level rows' topics share their base";
        }
        EXPECT_TRUE(text->baseStyle()->isInfluencedByStyle(topic->style()));
    }
    compare();
    // Scripting, the inspector and the palette see every style as before.
    CVItem *row = rows[5];
    // Calling style() makes the promised style on the spot, and it must come out attached to its
    // row.
    EXPECT_EQ(row->style()->owner(), row);
    EXPECT_EQ(row->style()->containerKey(), QStringLiteral("scriptStyle"));
    // Compares pointers: the new style has to cascade from the parent's actual level style, not
    // from a copy with equal values.
    EXPECT_EQ(row->style()->cascadeStyles().constFirst().get(), row->parent()->styleForDepth(1));
    // The text was in the cell before the row's style existed, so making that style has to reach
    // the text's base style as well.
    EXPECT_TRUE(row->valueForColumn(topic).textStorage()->baseStyle()->isInfluencedByStyle(row->style()));
    compare();
}

TEST_F(CVPromisedStylesTest, ChangesOfMadeStylesReachRowsWhoseStylesArePromised)
{
    // The identifier is kept rather than the pointer because each edit also runs on the other
    // outline.
    const QString parent = rowsOf(lazy.outline.get())[1]->identifier(); // has children and grandchildren
    // The labels count level styles from 0 while the calls count depth from 1, so "level style 0"
    // is styleForDepth(1), the one for direct children.
    both("the root's level style 0", [](CVOutline *o) {
        o->rootItem()->styleForDepth(1)->setValueForAttribute(true, VSFontItalicStyleAttribute);
    });
    both("a parent's level style 0", [&](CVOutline *o) {
        rowNamed(o, parent)->styleForDepth(1)->setValueForAttribute(20.0, VSFontSizeStyleAttribute);
    });
    // Depth 2 of the first row covers its grandchildren. Some of them already take values from the
    // level style made in the step before, so the new style has to find its place above an
    // existing one.
    both("a row's level style 1 made after its children's", [&](CVOutline *o) {
        rowNamed(o, rowsOf(o)[0]->identifier())->styleForDepth(2)->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
    });
    both("a heading scheme for top-level rows", [](CVOutline *o) {
        o->rootItem()->styleForDepth(1)->setValueForAttribute(QStringLiteral("Numeric"), CVHeadingTypeStyleAttribute);
    });
    both("a dotted scheme below a parent", [&](CVOutline *o) {
        rowNamed(o, parent)->styleForDepth(1)->setValueForAttribute(QStringLiteral("Legal"), CVHeadingTypeStyleAttribute);
    });
    both("the base style", [](CVOutline *o) { o->baseStyle()->setValueForAttribute(13.0, VSFontSizeStyleAttribute); });
    both("sorting by the topic", [](CVOutline *o) { o->outlineColumn()->setSortOrder(-1); });
    both("forbidding sorting below the root", [](CVOutline *o) {
        o->rootItem()->styleForDepth(2)->setValueForAttribute(false, CVAllowChildSortingStyleAttribute);
    });
    // The order is turned around while sorting is forbidden at one level. The next step lifts the
    // ban and must by itself bring the rows held back into the new order.
    both("descending", [](CVOutline *o) { o->outlineColumn()->setSortOrder(1); });
    both("allowing it again sorts", [](CVOutline *o) {
        o->rootItem()->styleForDepth(2)->setValueForAttribute(true, CVAllowChildSortingStyleAttribute);
    });
    // One undo for each of the ten steps above, compared after every one, back to the outline as
    // read.
    for (int i = 0; i < 10; ++i)
        undoBoth("undo");
}

TEST_F(CVPromisedStylesTest, MovedRowsAndReplacedTextsFollowTheirStylesThroughUndo)
{
    // Taken before any edit, so the indexes below mean positions in the file, even for the row
    // picked after the move.
    const std::vector<CVItem *> rows = rowsOf(lazy.outline.get());
    const QString moved = rows[4]->identifier();  // the second child of a parent
    const QString target = rows[2]->identifier(); // its previous sibling's first child
    both("indenting a row", [&](CVOutline *o) {
        CVItem *row = rowNamed(o, moved);
        // Between removal and insertion no parent holds the row, so this reference keeps it alive.
        Ref<CVItem> keep(row);
        row->parent()->removeChildItem(row);
        // The row lands two levels deeper: a child at level 2 whose previous sibling's child is at
        // level 3 ends up at level 4, under other level styles.
        rowNamed(o, target)->addChildItem(row);
    });
    // The row that moved in must follow this style just like the children the parent already had.
    both("formatting the new parent's children", [&](CVOutline *o) {
        rowNamed(o, target)->styleForDepth(1)->setValueForAttribute(true, VSFontItalicStyleAttribute);
    });
    const QString replaced = rows[10]->identifier();
    both("replacing a text with one of the same base", [&](CVOutline *o) {
        CVItem *row = rowNamed(o, replaced);
        CVTextStorage *old = row->valueForColumn(o->outlineColumn()).textStorage();
        // The new text is handed the old one's base style, which on the first side may be shared
        // with other rows' texts.
        row->setValueForColumn(CVObjectValue(make<CVTextStorage>(QStringLiteral("replaced"), old->baseStyle())),
                               o->outlineColumn());
    });
    // Changes the styles while the first text is out of its cell. After the two undos, the 19.0
    // set below must reach that text again.
    both("formatting its parent's children", [&](CVOutline *o) {
        rowNamed(o, replaced)->parent()->styleForDepth(1)->setValueForAttribute(17.0, VSFontSizeStyleAttribute);
    });
    undoBoth("undo the formatting");
    undoBoth("undo the replacement: the first text is back");
    both("its parent's children again", [&](CVOutline *o) {
        rowNamed(o, replaced)->parent()->styleForDepth(1)->setValueForAttribute(19.0, VSFontSizeStyleAttribute);
    });
    both("and the row itself", [&](CVOutline *o) {
        rowNamed(o, replaced)->style()->setValueForAttribute(true, VSFontItalicStyleAttribute);
    });
    // Six steps ran and two were already undone, which leaves four.
    for (int i = 0; i < 4; ++i)
        undoBoth("undo");
}

} // namespace
