/*
 * Builds outline rows from a one-line layout and writes rows back in the same notation, so a test
 * can state a tree and its expected result as text. Parsing keeps a stack of parents, while
 * writing recurses through the children.
 */
#pragma once

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"

#include <QHash>
#include <QString>

// Trees written as text: rows by their topic text, children in parentheses,
// siblings separated by spaces ("A(B C) D").
namespace rowtree {

inline void setText(CVItem *row, const QString &text)
{
    row->setValueForColumn(platform::make<CVTextStorage>(text), row->outline()->outlineColumn());
}

inline QString text(CVItem *row)
{
    return row->stringValueForOutlineColumn();
}

// Builds the rows under the parent; answers them by text.
inline QHash<QString, CVItem *> build(CVOutline *outline, const QString &layout, CVItem *parent = nullptr)
{
    QHash<QString, CVItem *> rows;
    QList<CVItem *> stack{parent ? parent : outline->rootItem()};
    CVItem *last = nullptr;
    QString name;
    auto flush = [&] {
        // Having no pending name is normal: in "A(B C) D" the space after the closing parenthesis
        // arrives with nothing to add.
        if (name.isEmpty())
            return;
        auto row = outline->newItem();
        stack.constLast()->addChildItem(row.get());
        setText(row.get(), name);
        // If a text occurs twice, both rows are in the tree but only the later one can be looked
        // up.
        rows.insert(name, row.get());
        last = row.get();
        name.clear();
    };
    for (QChar c : layout) {
        if (c == QLatin1Char('(')) {
            flush();
            // The row just flushed becomes the parent, so an opening parenthesis must directly
            // follow a name. For "A(B C) D" the stack goes from root to root, A and back to root
            // before D is added.
            stack.append(last);
        } else if (c == QLatin1Char(')')) {
            flush();
            stack.removeLast();
        } else if (c == QLatin1Char(' ')) {
            flush();
        } else {
            name.append(c);
        }
    }
    flush();
    return rows;
}

inline QString shape(CVItem *parent)
{
    QStringList parts;
    for (const auto &child : parent->children()) {
        QString part = text(child.get());
        // Parentheses appear only around actual children, so a leaf is written as its bare text.
        if (child->hasChildren())
            part += QLatin1Char('(') + shape(child.get()) + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// The shape with every cell's text, for comparing whole states.
inline QString snapshot(CVOutline *outline, CVItem *parent = nullptr)
{
    QStringList parts;
    for (const auto &child : (parent ? parent : outline->rootItem())->children()) {
        QStringList cells;
        for (CVColumn *column : outline->columns())
            cells.append(child->stringValueForColumn(column));
        // Cells follow the current column order, so moving a column changes the result too.
        QString part = cells.join(QLatin1Char('|'));
        if (child->hasChildren())
            part += QLatin1Char('(') + snapshot(outline, child.get()) + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace rowtree
