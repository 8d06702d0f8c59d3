/*
 * Exercises the styling side of an outline: its colours, the styles it offers to a style context,
 * the names given to styles for a selection, and its title. A shared fixture supplies an outline
 * tied to a test document, whose undo manager shows whether a change left a step. Many tests pair
 * that with a recorder of the outline's change notifications, so value, undo and posted operation
 * are checked together. Undo and recorder are cleared between phases, because each check must see
 * only the change just before it.
 */
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVSelection.h"
#include "Model/CVSelectionStyleNames.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariableIdentifiers.h"
#include "NotificationRecorder.h"
#include "Platform/Foundation/Exception.h"
#include "TestDocument.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Gives each test a new outline that has finished loading into a document, with an empty undo
// stack, so any step found later comes from the test itself.
class OutlineStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }
    CVItem *root() const { return outline->rootItem(); }
    // Appends a row under the parent and returns it. With empty text no string is set at all,
    // which is how the tests get the rows that are later named as "selected row".
    Ref<CVItem> addRow(CVItem *parent, const QString &text = QString())
    {
        Ref<CVItem> row = outline->newItem();
        parent->addChildItem(row.get());
        if (!text.isEmpty())
            row->setStringForColumn(text, outline->outlineColumn());
        // Sends what the addition queued now, before the caller goes on to its own checks.
        outline->flushQueuedNotifications();
        return row;
    }

    // Members are destroyed in reverse order, so the outline's reference goes before the document
    // it was made with. Keep the document first.
    TestDocument document;
    Ref<CVOutline> outline;
};

// Runs the call and returns "name:reason" of the platform exception it throws, or an empty string
// if it throws nothing. The exception's name is not checked here, so callers compare the whole
// text; other exception types pass through.
QString invalidArgumentReason(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::Exception &exception) {
        return exception.name() + QLatin1Char(':') + exception.reason();
    }
    return QString();
}

} // namespace

TEST_F(OutlineStyleTest, AlternateColorAlwaysLeavesAnUndoStepGridColorOnlyOnChange)
{
    const QColor red(Qt::red);
    struct Case {
        const char *name;
        std::function<void(const QVariant &)> set;
        std::function<QColor()> get;
        QString operation;
        bool sameValueLeavesStep;
    };
    // The setters run through one script and differ in the operation posted and in whether setting
    // an equal value still leaves an undo step. Both grid colours post the same operation.
    const Case cases[] = {
        {"alternate", [&](const QVariant &c) { outline->setAlternateColor(c); }, [&] { return outline->alternateColor(); },
         CVOutlineChangeAlternateColor, true},
        {"horizontal grid", [&](const QVariant &c) { outline->setHorizontalGridColor(c); },
         [&] { return outline->horizontalGridColor(); }, CVOutlineChangeGridColor, false},
        {"vertical grid", [&](const QVariant &c) { outline->setVerticalGridColor(c); },
         [&] { return outline->verticalGridColor(); }, CVOutlineChangeGridColor, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        document.clearUndo();
        NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
        // An invalid variant means no colour. Even where this leaves an undo step, as for the
        // alternate colour, no operation may be posted.
        document.step([&] { c.set(QVariant()); }); // none to none
        EXPECT_EQ(um()->canUndo(), c.sameValueLeavesStep);
        EXPECT_TRUE(recorder.operations().isEmpty());

        document.clearUndo();
        document.step([&] { c.set(red); });
        EXPECT_EQ(c.get(), red);
        EXPECT_EQ(recorder.operations(), QStringList{c.operation});
        recorder.clear();

        document.clearUndo();
        // A newly built red shows that sameness is judged by the colour's value.
        document.step([&] { c.set(QColor(Qt::red)); }); // the same colour
        EXPECT_EQ(um()->canUndo(), c.sameValueLeavesStep);
        EXPECT_TRUE(recorder.operations().isEmpty());

        // Clearing here leaves blue as the only step, so one undo must land on red and not on no
        // colour.
        document.clearUndo();
        document.step([&] { c.set(QColor(Qt::blue)); });
        um()->undo();
        EXPECT_EQ(c.get(), red);
        um()->redo();
        EXPECT_EQ(c.get(), QColor(Qt::blue));
        c.set(QVariant());
        EXPECT_FALSE(c.get().isValid());
    }
}

TEST_F(OutlineStyleTest, ColorSettersRefuseOtherValuesAndChangeNothing)
{
    struct Case {
        std::function<void()> call;
        QString message;
    };
    // Each value is of a type that is not a colour, including the string "red", which must not be
    // converted to one.
    const Case cases[] = {
        {[&] { outline->setBackgroundColor(42); }, QStringLiteral("Background color must be a color.")},
        {[&] { outline->setAlternateColor(QStringLiteral("red")); }, QStringLiteral("Alternate color must be a color.")},
        {[&] { outline->setHorizontalGridColor(1.5); }, QStringLiteral("Grid color must be a color.")},
        {[&] { outline->setVerticalGridColor(true); }, QStringLiteral("Grid color must be a color.")},
    };
    for (const Case &c : cases) {
        document.clearUndo();
        EXPECT_EQ(invalidArgumentReason(c.call), QStringLiteral("NSInvalidArgumentException:") + c.message);
        // These calls run outside document.step, so open undo groups are closed by hand before
        // asking whether anything can be undone.
        platform::UndoManager::endTopLevelGroupings();
        EXPECT_FALSE(um()->canUndo()) << c.message.toStdString();
    }
    EXPECT_EQ(outline->backgroundColor(), CVOutline::controlBackgroundColor());
}

// Follows the background colour from the outline's setter into the base style, from there down to
// a row that sets none of its own, and back through undo.
TEST_F(OutlineStyleTest, BackgroundColorLivesInTheBaseStyle)
{
    const VSStyleAttribute *background = VSBackgroundColorStyleAttribute;
    EXPECT_EQ(outline->backgroundColor(), CVOutline::controlBackgroundColor());
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    document.step([&] { outline->setBackgroundColor(QColor(Qt::yellow)); });
    EXPECT_EQ(outline->backgroundColor(), QColor(Qt::yellow));
    EXPECT_TRUE(recorder.operations().contains(CVOutlineChangeBackgroundColor));
    Ref<CVItem> row = addRow(root());
    EXPECT_EQ(row->style()->valueForAttribute(background).value<QColor>(), QColor(Qt::yellow)) << "cascades to rows";

    // The control background colour stores the attribute's default.
    outline->setBackgroundColor(CVOutline::controlBackgroundColor());
    // Equality is asked of the attribute itself, so the stored value is compared by the
    // attribute's own rule.
    EXPECT_TRUE(background->valuesEqual(outline->baseStyle()->valueForAttribute(background), background->defaultValue()));
    EXPECT_EQ(outline->backgroundColor(), CVOutline::controlBackgroundColor());

    // Undo goes through the base style's own undo.
    document.clearUndo();
    // The colour was just put back to the control background, so undoing green must return there
    // and not to the earlier yellow.
    document.step([&] { outline->setBackgroundColor(QColor(Qt::green)); });
    recorder.clear();
    um()->undo();
    EXPECT_EQ(outline->backgroundColor(), CVOutline::controlBackgroundColor());
    EXPECT_TRUE(recorder.operations().contains(CVOutlineChangeBackgroundColor)) << "the base style's change is posted";
}

TEST_F(OutlineStyleTest, ApplicationDefinedStylesFollowTheCountOfTheAlgorithm)
{
    // The outline starts with two columns, so this one makes three and the style count below
    // becomes 1 + 3 + 1 + 2 = 7.
    outline->addColumn(platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString()).get());
    ASSERT_EQ(outline->columnCount(), 3);
    root()->styleForDepth(2); // two level styles
    VSStyleContext *context = outline->styleContext();
    // Base style, three column styles, the column-title style and the two level styles.
    EXPECT_EQ(outline->applicationDefinedStyleCountForStyleContext(context), 7);
    const QList<Ref<VSStyle>> styles = context->applicationDefinedStyles();
    ASSERT_EQ(styles.size(), 7);
    // The order is fixed: base style at 0, column styles at 1 to 3, column titles at 4, level
    // styles at 5 and 6. Valid indexes end at 6, so 7 answers null.
    EXPECT_EQ(styles[0].get(), outline->baseStyle());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(styles[1 + i].get(), outline->columnAtIndex(i)->_style());
    EXPECT_EQ(styles[4].get(), outline->columnTitleStyle());
    EXPECT_EQ(styles[5].get(), root()->styleForDepth(1));
    EXPECT_EQ(styles[6].get(), root()->styleForDepth(2));
    EXPECT_EQ(outline->styleContextApplicationDefinedStyleAtIndex(context, 7), nullptr);

    // Another context gets nothing.
    auto other = platform::make<VSStyleContext>(nullptr, nullptr, QString(), nullptr);
    EXPECT_EQ(outline->applicationDefinedStyleCountForStyleContext(other.get()), 0);
    EXPECT_EQ(outline->styleContextApplicationDefinedStyleAtIndex(other.get(), 0), nullptr);
}

TEST_F(OutlineStyleTest, ColumnStylesCascadeFromTheBaseStyleAndReportChanges)
{
    CVColumn *topic = outline->outlineColumn();
    EXPECT_EQ(topic->style()->cascadeStyles().constFirst().get(), outline->baseStyle());
    EXPECT_EQ(topic->style()->selectionRelativeName(), QStringLiteral("Topic (Column 2)"));
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    // A direct change to the column's style must post exactly one operation, while the background
    // setter below need only include its own among those posted.
    topic->style()->setValueForAttribute(true, VSFontItalicStyleAttribute);
    EXPECT_EQ(recorder.operations(), QStringList{CVOutlineColumnDidChangeStyle});

    recorder.clear();
    topic->setBackgroundColor(QColor(Qt::cyan));
    EXPECT_EQ(topic->backgroundColor().value<QColor>(), QColor(Qt::cyan));
    EXPECT_TRUE(recorder.operations().contains(CVOutlineColumnDidChange));
    // An invalid variant removes the colour again, and the getter then answers an invalid variant
    // too.
    topic->setBackgroundColor(QVariant());
    EXPECT_FALSE(topic->backgroundColor().isValid());
}

TEST_F(OutlineStyleTest, SelectionRelativeNames)
{
    // A title of 40 characters is cut to its first 32 plus three dots, so the expected name
    // carries 35 characters of it.
    const QString longName = QStringLiteral("0123456789012345678901234567890123456789"); // 40 characters
    Ref<CVItem> top = addRow(root(), QStringLiteral("Top"));
    Ref<CVItem> unnamed = addRow(top.get());
    Ref<CVItem> mid = addRow(unnamed.get(), QStringLiteral("Mid"));
    Ref<CVItem> deep = addRow(mid.get(), longName);
    const QString cut = longName.left(32) + QStringLiteral("...");

    struct Case {
        CVItem *row;
        int depth;
        // The names given, from the row up to the top-level row.
        QStringList expected;
    };
    // Depths 0 to 3 have their own wording. From 4 on the name carries a number one above the
    // depth: selecting "Mid" at depth 3 reaches the unnamed row at depth 4, "level 5", and "Top"
    // at depth 5, "level 6".
    const Case cases[] = {
        {top.get(), 0, {QStringLiteral("Row \"Top\"")}},
        {top.get(), 1, {QStringLiteral("Children of row \"Top\"")}},
        {unnamed.get(), 0, {QStringLiteral("Selected row"), QStringLiteral("Children of row \"Top\"")}},
        {unnamed.get(), 2,
         {QStringLiteral("Grandchildren of selected row"), QStringLiteral("Great-grandchildren of row \"Top\"")}},
        {deep.get(), 0,
         {QStringLiteral("Row \"%1\"").arg(cut), QStringLiteral("Children of row \"Mid\""),
          QStringLiteral("Grandchildren of selected row"), QStringLiteral("Great-grandchildren of row \"Top\"")}},
        {mid.get(), 3,
         {QStringLiteral("Great-grandchildren of row \"Mid\""), QStringLiteral("All level 5 descendants of selected row"),
          QStringLiteral("All level 6 descendants of row \"Top\"")}},
    };
    for (const Case &c : cases) {
        // Read before the update, so that the check below can show it unchanged. For the deepest
        // row at depth 0 the walk upward takes depths 0, 1, 2 and 3, which makes 4 the root style
        // next in line.
        const QString rootName = root()->styleForDepth(c.depth + 4)->selectionRelativeName();
        outline->updateSelectionRelativeStyleNames(CVSelection(c.row, nullptr, c.depth));
        QStringList names;
        // Each step up to a parent adds one to the depth, because the same rows lie one level
        // further below that parent. The walk stops before the root.
        int depth = c.depth;
        for (CVItem *row = c.row; row != root(); row = row->parent(), ++depth)
            names.append(row->styleForDepth(depth)->selectionRelativeName());
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(root()->styleForDepth(c.depth + 4)->selectionRelativeName(), rootName) << "the root's styles keep their names";
    }
    EXPECT_EQ(CVOutline::selectionRelativeStyleNameForRootRowChildDepth(0), QStringLiteral("Column Titles"));
    EXPECT_EQ(CVOutline::selectionRelativeStyleNameForRootRowChildDepth(2), QStringLiteral("All level 2 rows"));
    // Column titles are addressed as the root row at depth 0, which matches the name checked for
    // depth 0 above.
    EXPECT_EQ(outline->createColumnTitleSelection(), CVSelection(root(), nullptr, 0));
}

// Naming for many selections at once (every row selected, style selections
// at other depths, rows whose ancestors are selected too) gives every style
// the name one selection at a time would give it.
TEST_F(OutlineStyleTest, SelectionRelativeNamesForManySelectionsMatchOneAtATime)
{
    // Rows are stored parent first, ten for each top row: index 0 is the top, 1, 4 and 7 are its
    // children, and each child is followed by its two leaves. The middle child has no text. The
    // mixed selections below rely on these positions.
    std::vector<Ref<CVItem>> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(addRow(root(), QStringLiteral("top %1").arg(i)));
        CVItem *top = rows.back().get();
        for (int j = 0; j < 3; ++j) {
            rows.push_back(addRow(top, j == 1 ? QString() : QStringLiteral("child %1.%2").arg(i).arg(j)));
            CVItem *child = rows.back().get();
            for (int k = 0; k < 2; ++k)
                rows.push_back(addRow(child, QStringLiteral("leaf %1.%2.%3").arg(i).arg(j).arg(k)));
        }
    }
    // Every (row, depth) whose style a selection can name, up to the deepest.
    auto names = [&] {
        QStringList all;
        for (const auto &row : rows)
            for (int depth = 0; depth <= 4; ++depth)
                all.append(row->styleForDepth(depth)->selectionRelativeName());
        return all;
    };
    auto clear = [&] {
        for (const auto &row : rows)
            for (int depth = 0; depth <= 4; ++depth)
                row->styleForDepth(depth)->setSelectionRelativeName(QString());
    };
    QList<CVSelection> everyRow;
    for (const auto &row : rows)
        everyRow.append(CVSelection(row.get(), nullptr, 0));
    // Overlaps on purpose: rows[1] appears at depths 1 and 0, and its leaf rows[2] at depth 0
    // leads up to rows[1] at depth 1 and rows[0] at depth 2, both also selected directly. rows[8]
    // reaches rows[0] by another child, and the root is included as well.
    QList<CVSelection> mixed = {CVSelection(rows[2].get(), nullptr, 0), CVSelection(rows[0].get(), nullptr, 2),
                                CVSelection(rows[1].get(), nullptr, 1), CVSelection(rows[8].get(), nullptr, 0),
                                CVSelection(root(), nullptr, 1), CVSelection(rows[1].get(), nullptr, 0)};
    // The reversed list holds the same selections with descendants ahead of their ancestors, so
    // the result is checked in both orders.
    std::vector<QList<CVSelection>> cases = {everyRow, mixed, {everyRow.rbegin(), everyRow.rend()}};
    for (const QList<CVSelection> &selections : cases) {
        // Both passes start from empty names, so nothing left by the first can make the second
        // look right.
        clear();
        for (const CVSelection &selection : selections)
            outline->updateSelectionRelativeStyleNames(selection);
        const QStringList oneAtATime = names();
        clear();
        CVUpdateSelectionRelativeStyleNames(outline.get(), selections);
        EXPECT_EQ(names(), oneAtATime);
        // Two empty results would also be equal, so this asks for at least as many names as
        // selections: with all 30 rows selected, 30 or more must be non-empty.
        EXPECT_GT(oneAtATime.size() - oneAtATime.count(QString()), selections.size() - 1);
    }
}

// Naming for a selection leaves promised styles promised (counted as making
// them counts them); each gets its name when made, with the row's name then.
// A made style is named at once; a style never named stays unnamed.
TEST_F(OutlineStyleTest, SelectionRelativeNamesWaitForPromisedStylesToBeMade)
{
    Ref<CVItem> top = addRow(root(), QStringLiteral("Top"));
    Ref<CVItem> child = addRow(top.get(), QStringLiteral("Child"));
    VSStyle *childStyle = child->style(); // makes the parent's level style it cascades from too
    // madeStyleForDepth only looks and answers null for a style still promised, whereas
    // styleForDepth makes it. The null checks must therefore come before the styleForDepth calls
    // further down.
    ASSERT_NE(top->madeStyleForDepth(1), nullptr);

    // The first call names two made styles, the child's at depth 0 and the parent's at depth 1.
    // The second concerns depths 2 and 3, which are still promised and so only have a name due.
    outline->updateSelectionRelativeStyleNames(CVSelection(child.get(), nullptr, 0));
    outline->updateSelectionRelativeStyleNames(CVSelection(child.get(), nullptr, 2));
    EXPECT_EQ(childStyle->selectionRelativeName(), QStringLiteral("Row \"Child\""));
    EXPECT_EQ(top->madeStyleForDepth(1)->selectionRelativeName(), QStringLiteral("Children of row \"Top\""));
    EXPECT_TRUE(top->hasStyleForDepth(3) && child->hasStyleForDepth(2)) << "counted as making them counts them";
    EXPECT_EQ(top->madeStyleForDepth(3), nullptr);
    EXPECT_EQ(child->madeStyleForDepth(2), nullptr);

    // Renaming between the selection and the making shows which title is used: the style made next
    // says "Renamed", not "Child".
    child->setStringForColumn(QStringLiteral("Renamed"), outline->outlineColumn());
    EXPECT_EQ(child->styleForDepth(2)->selectionRelativeName(), QStringLiteral("Grandchildren of row \"Renamed\""));
    EXPECT_EQ(top->styleForDepth(3)->selectionRelativeName(), QStringLiteral("Great-grandchildren of row \"Top\""));
    // No selection reached this style: the two calls touched the top row at depths 1 and 3 only.
    EXPECT_EQ(top->styleForDepth(2)->selectionRelativeName(), QString()) << "never named";
    EXPECT_EQ(top->style()->selectionRelativeName(), QString()) << "never named";

    // A row that goes away with a name still due leaves nothing behind for the next made style.
    Ref<CVItem> gone = addRow(root(), QStringLiteral("Gone"));
    outline->updateSelectionRelativeStyleNames(CVSelection(gone.get(), nullptr, 0));
    root()->removeChildItem(gone.get());
    // Emptying the undo stack lets go of any hold that the recorded removal has on the row, before
    // the last local reference is dropped.
    document.clearUndo();
    gone = nullptr;
    Ref<CVItem> next = addRow(root(), QStringLiteral("Next"));
    EXPECT_EQ(next->style()->selectionRelativeName(), QString());
}

TEST_F(OutlineStyleTest, DefaultTitleIsACentredFileNamePlaceholder)
{
    // Asked once before the title is first fetched and again afterwards, since the answer must be
    // the same whether or not the title has been made.
    EXPECT_TRUE(outline->hasDefaultOutlineTitle());
    CVTextStorage *title = outline->outlineTitle();
    ASSERT_EQ(title->length(), 1);
    // The title is a single character that carries an attachment. The cast gives null for any
    // other kind of attachment, which the next check catches.
    auto *variable = dynamic_cast<CVVariableTextAttachment *>(title->attributesAtIndex(0).attachment().get());
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->variableIdentifier(), CVDocumentFilenameVariableIdentifier);
    EXPECT_EQ(title->styleAtIndex(0)->valueForAttribute(VSParagraphAlignmentStyleAttribute).toString(), QStringLiteral("center"));
    EXPECT_TRUE(outline->hasDefaultOutlineTitle());
    EXPECT_FALSE(um()->canUndo()) << "making the default title is no edit";
    EXPECT_EQ(outline->outlineTitle(), title) << "made once";

    // The same look with other formatting is no longer the default.
    title->setValueForAttributeRange(true, VSFontItalicStyleAttribute, platform::Range(0, 1));
    EXPECT_FALSE(outline->hasDefaultOutlineTitle());
}

TEST_F(OutlineStyleTest, SettingTheTitleIsUndoableAndPosted)
{
    // A plain pointer that holds no reference. Its delegate is checked further down while the step
    // that replaced it is still on the undo stack.
    CVTextStorage *original = outline->outlineTitle();
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);
    document.step([&] { outline->setOutlineTitle(QStringLiteral("Plans")); });
    EXPECT_EQ(outline->outlineTitle()->string(), QStringLiteral("Plans"));
    EXPECT_FALSE(outline->hasDefaultOutlineTitle());
    EXPECT_EQ(recorder.operations(), QStringList{CVOutlineChangeTitle});
    EXPECT_EQ(outline->outlineTitle()->baseStyle(), outline->baseStyle());

    recorder.clear();
    // "Plans" has five characters, so the empty range at 5 inserts at the end and gives "Plans!".
    // The edit goes straight to the text storage, so its post depends on the outline following its
    // current title.
    outline->outlineTitle()->replaceCharactersInRange(platform::Range(5, 0), QStringLiteral("!"));
    EXPECT_TRUE(recorder.operations().contains(CVOutlineChangeTitle)) << "editing the title text";
    EXPECT_EQ(original->delegate(), nullptr) << "the old title is detached";

    document.clearUndo();
    outline->setOutlineTitle(outline->outlineTitle()); // the same object: nothing
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());

    // An invalid variant gives an empty title, not the default placeholder. Undo must bring back
    // the edited "Plans!", not the "Plans" first set.
    document.step([&] { outline->setOutlineTitleValue(QVariant()); });
    EXPECT_EQ(outline->outlineTitle()->length(), 0);
    um()->undo();
    EXPECT_EQ(outline->outlineTitle()->string(), QStringLiteral("Plans!"));

    // A value that is not text is refused with an exception, and the title in place stays as it
    // was.
    EXPECT_EQ(invalidArgumentReason([&] { outline->setOutlineTitleValue(42); }),
              QStringLiteral("NSInvalidArgumentException:Outline title must be a text value"));
    EXPECT_EQ(outline->outlineTitle()->string(), QStringLiteral("Plans!"));
}
