/*
 * Applies a long run of random edits to an outline, then undoes all of them and redoes all of
 * them, comparing text snapshots at both ends. The editor picks rows, columns and values from one
 * seeded generator, and the document wraps each edit in its own undo group. The starting snapshot
 * must be taken after the undo stack is cleared, because that is the state a full undo returns to.
 */
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "QtPrinting.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

using platform::Ref;

namespace {

// Everything an undo must give back: identifiers and order of rows and
// columns, column types, whether a row's children are sections, and every
// cell (an untouched cell reads as its type's default).
QString snapshot(CVOutline *outline)
{
    QString text;
    for (CVColumn *column : outline->columns())
        text += QStringLiteral("[%1 %2]").arg(column->identifier(), QString::number(column->typeCode()));
    text += QStringLiteral(" note=%1 outline=%2\n")
                .arg(outline->noteColumn() ? outline->noteColumn()->identifier() : QStringLiteral("-"),
                     outline->outlineColumn() ? outline->outlineColumn()->identifier() : QStringLiteral("-"));
    // A std::function is needed because the walk calls itself by name. The depth becomes leading
    // spaces, so a row that comes back under the wrong parent changes the text even if the order
    // of rows is the same.
    std::function<void(CVItem *, int)> walk = [&](CVItem *row, int depth) {
        for (const auto &child : row->children()) {
            text += QString(depth, u' ') + child->identifier() + QStringLiteral(" L") + QString::number(child->level());
            if (child->childrenAreSections())
                text += QStringLiteral(" S");
            for (CVColumn *column : outline->columns()) {
                bool has = false;
                // The false asks for no cell to be created, since taking a snapshot must not alter
                // the outline it describes. A missing cell is then written as the default of the
                // column's type.
                CVObjectValue value = child->valueForColumnCreateHasValue(column, false, &has);
                if (!has)
                    value = column->type()->createDefaultValueInOutline(outline);
                text += QStringLiteral(" %1:%2").arg(value.typeName(), value.stringValue());
            }
            text += u'\n';
            walk(child.get(), depth + 1);
        }
    };
    walk(outline->rootItem(), 0);
    return text;
}

// All choices draw on the one generator, so the sequence of edits depends on the seed and on the
// number and order of calls to pick. Adding a call anywhere changes every choice after it.
class RandomEditor {
public:
    RandomEditor(CVOutline *outline, quint32 seed) : m_outline(outline), m_random(seed) {}

    // Gives 0 to count - 1, both included. The count must be at least 1, which is why callers test
    // for empty lists first.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    QList<CVItem *> rows() const
    {
        QList<CVItem *> all;
        m_outline->rootItem()->iterateDescendents([&](CVItem *row) {
            all.append(row);
            return false;
        });
        return all;
    }

    void edit()
    {
        // Both lists are read afresh for each edit, because earlier edits may have removed the
        // rows and columns that older pointers named.
        const QList<CVItem *> all = rows();
        const QList<CVColumn *> columns = m_outline->columns();
        // Of the ten equal chances, inserting a row and setting a value have two each and the
        // other edits one each.
        switch (pick(10)) {
        case 0:
        case 1: { // insert
            // The empty test comes first so that pick is not called with 0 when there are no rows.
            CVItem *parent = all.isEmpty() || pick(3) == 0 ? m_outline->rootItem() : all[pick(int(all.size()))];
            auto row = m_outline->newItem();
            // The index runs from -1 to the number of children: with three children, pick(5) - 1
            // gives -1 to 3.
            parent->insertChildItemAtIndex(row.get(), pick(int(parent->children().size()) + 2) - 1);
            break;
        }
        case 2: { // remove
            if (all.size() < 2)
                return;
            CVItem *row = all[pick(int(all.size()))];
            row->parent()->removeChildItem(row);
            break;
        }
        case 3: { // move
            if (all.size() < 2)
                return;
            // The Ref keeps the row alive between its removal from the old parent and its
            // insertion under the new one.
            Ref<CVItem> row(all[pick(int(all.size()))]);
            CVItem *target = pick(4) == 0 ? m_outline->rootItem() : all[pick(int(all.size()))];
            // A row placed under itself or its own descendant would form a loop cut off from the
            // root, so such a move goes to the root instead.
            if (target == row.get() || target->isDescendantOfItem(row.get()))
                target = m_outline->rootItem();
            row->parent()->removeChildItem(row.get());
            // The children are counted after the removal. A move within a parent of three
            // therefore chooses among 0, 1 and 2, the last being the end.
            target->insertChildItemAtIndex(row.get(), pick(int(target->children().size()) + 1));
            break;
        }
        case 4:
        case 5: { // set a value
            if (all.isEmpty() || columns.isEmpty())
                return;
            CVItem *row = all[pick(int(all.size()))];
            CVColumn *column = pick(5) == 0 ? m_outline->statusColumn() : columns[pick(int(columns.size()))];
            setRandomValue(row, column);
            break;
        }
        case 6: { // change type
            if (columns.isEmpty())
                return;
            columns[pick(int(columns.size()))]->setTypeCode(pick(6));
            break;
        }
        case 7: { // add or remove a column
            // Removal needs at least two columns, so this case cannot take the last one. With a
            // single column it adds.
            if (columns.size() > 1 && pick(2) == 0) {
                m_outline->removeColumn(columns[pick(int(columns.size()))]);
            } else {
                auto column = platform::make<CVColumn>(pick(6), m_outline, QString());
                m_outline->insertColumnAtIndex(column.get(), pick(int(columns.size()) + 1));
            }
            break;
        }
        case 8: { // move a column
            if (columns.size() < 2)
                return;
            // The index may be the one the column already has, so this edit can leave the order
            // unchanged.
            m_outline->moveColumnToIndex(columns[pick(int(columns.size()))], pick(int(columns.size())));
            break;
        }
        case 9: { // children become sections, or stop being sections
            if (all.isEmpty())
                return;
            all[pick(int(all.size()))]->setChildrenAreSections(pick(2) == 0);
            break;
        }
        }
    }

    void setRandomValue(CVItem *row, CVColumn *column)
    {
        switch (column->typeCode()) {
        case CVRichTextColumnType:
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("t%1").arg(pick(50)))), column);
            break;
        case CVCheckboxColumnType:
            // Covers the states -1 to 3.
            row->setStateInColumn(pick(5) - 1, column);
            break;
        case CVDurationColumnType:
        case CVNumberColumnType:
            // One time in six the cell gets an empty value, otherwise a whole number from -500 to
            // 499.
            row->setValueForColumn(pick(6) == 0 ? CVObjectValue() : CVObjectValue(platform::DecimalNumber(pick(1000) - 500)), column);
            break;
        case CVDateColumnType:
            // A whole number of days, 0 to 2999, at 86400 seconds each from the reference date.
            row->setValueForColumn(CVObjectValue(platform::CalendarDate::dateWithTimeIntervalSinceReferenceDate(pick(3000) * 86400.0)),
                                   column);
            break;
        case CVPopUpListColumnType:
            // A list without members leaves the cell as it is, since pick cannot choose from
            // nothing.
            if (column->enumeration() && column->enumeration()->memberCount() > 0)
                row->setValueForColumn(CVObjectValue(column->enumeration()->memberAtIndex(pick(int(column->enumeration()->memberCount())))),
                                       column);
            break;
        default:
            break;
        }
    }

private:
    CVOutline *m_outline;
    std::mt19937 m_random;
};

} // namespace

TEST(OutlineUndoProperty, ThousandRandomEditsUndoToTheStartAndRedoToTheEnd)
{
    const quint32 seed = 20261212;
    // Printed before any edit, so the seed is known even if the run crashes.
    std::cout << "random seed: " << seed << std::endl;
    RecordProperty("seed", int(seed));

    TestDocument document;
    auto outline = platform::make<CVOutline>(&document);
    RandomEditor editor(outline.get(), seed);
    auto number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
    auto checkbox = platform::make<CVColumn>(CVCheckboxColumnType, outline.get(), QString());
    outline->addColumn(number.get());
    outline->addColumn(checkbox.get());
    for (int i = 0; i < 200; ++i) {
        QList<CVItem *> all = editor.rows();
        CVItem *parent = all.isEmpty() || editor.pick(3) == 0 ? outline->rootItem() : all[editor.pick(int(all.size()))];
        auto row = outline->newItem();
        parent->addChildItem(row.get());
        // Only the outline and number columns are filled. The checkbox cells stay untouched, so
        // the snapshots also cover cells that read as defaults.
        editor.setRandomValue(row.get(), outline->outlineColumn());
        editor.setRandomValue(row.get(), number.get());
    }
    outline->finishedLoadingIntoDocument();
    // Clearing comes after the loading call, so nothing registered while building or loading can
    // be undone past the starting snapshot.
    document.clearUndo();
    const QString start = snapshot(outline.get());

    platform::UndoManager *um = document.undoManager();
    for (int i = 0; i < 1000; ++i)
        document.step([&] { editor.edit(); });
    const QString end = snapshot(outline.get());
    // Guards against an empty success: if the edits changed nothing, the comparisons below would
    // pass without testing undo.
    ASSERT_NE(start, end);

    // Runs until the stack is empty rather than a thousand times, because some edits return early
    // and change nothing.
    while (um->canUndo())
        um->undo();
    EXPECT_EQ(snapshot(outline.get()), start);
    while (um->canRedo())
        um->redo();
    EXPECT_EQ(snapshot(outline.get()), end);
}
