/*
 * Builds outlines in memory for export and import tests and compares exported bytes with stored
 * files. Outline owns a document and an outline and adds rows and columns to them; Sample fills
 * one with a fixed tree that covers notes, a checked row, a collapsed parent and an extra column.
 * ScopedDefaults changes the process-wide defaults for the length of a scope. expectGolden either
 * compares or, in update mode, rewrites the expected file.
 */
#pragma once

// A small outline for the exporter and importer tests, and golden files
// kept in tests/Exporting/golden (CORVEL_UPDATE_GOLDEN=1 rewrites them).

#include "Model/AttachmentTestDocument.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>

#include <gtest/gtest.h>

namespace exchange {

struct Outline {
    AttachmentTestDocument document;
    // Built with a pointer to document, so it must be declared after it; it is then also released
    // first.
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);

    // At 24 characters the longer sample texts do not fit on one line: "Call Ann about the tickets
    // for the train" has 40.
    Outline() { outline->outlineColumn()->setPlainTextExportWidth(24); }
    ~Outline()
    {
        // This body runs before the members are destroyed, so the document and the outline both
        // still exist for these two calls.
        document.clearUndo();
        outline->invalidate();
    }

    CVItem *root() const { return outline->rootItem(); }
    CVItem *add(CVItem *parent, const QString &text, const QString &note = QString())
    {
        platform::Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(text, outline->outlineColumn());
        if (!note.isEmpty())
            row->setStringForColumn(note, outline->noteColumn());
        // The parent takes the row before the local reference ends. The returned plain pointer is
        // therefore good while the row stays in the tree, and callers must not release it.
        parent->addChildItem(row.get());
        return row.get();
    }
    CVColumn *addColumn(const QString &title, int width = 10, int type = CVRichTextColumnType)
    {
        platform::Ref<CVColumn> column = platform::make<CVColumn>(type, outline.get(), QString());
        column->setTitle(title);
        column->setPlainTextExportWidth(width);
        // The display width follows the text width at 6 units per character, so the default 10
        // gives 60.
        column->setWidth(float(width) * 6);
        outline->addColumn(column.get());
        return column.get();
    }
    QList<CVItem *> top() const
    {
        QList<CVItem *> rows;
        for (const platform::Ref<CVItem> &child : root()->children())
            rows.append(child.get());
        return rows;
    }
};

// Plan (expanded; note) > [Call Ann (checked, Owner "ann"), Buy (collapsed) > Milk]; Ship.
struct Sample : Outline {
    // These initializers run in declaration order, after the Outline base is complete. A parent
    // row must stay above its children, and the order of siblings here is their order in the tree.
    CVColumn *owner = addColumn(QStringLiteral("Owner"));
    CVItem *plan = add(root(), QStringLiteral("Plan the trip"), QStringLiteral("Two weeks\nin May"));
    CVItem *call = add(plan, QStringLiteral("Call Ann about the tickets for the train"));
    CVItem *buy = add(plan, QStringLiteral("Buy"));
    CVItem *milk = add(buy, QStringLiteral("Milk"));
    CVItem *ship = add(root(), QStringLiteral("Ship"));
    Sample()
    {
        plan->setIsExpanded(true);
        call->setStringForColumn(QStringLiteral("ann"), owner);
        call->setStateInColumn(2, outline->statusColumn());
    }
};

// Sets defaults for one test and takes them away after it.
class ScopedDefaults {
public:
    ~ScopedDefaults()
    {
        // Keys are removed, not put back to an earlier value, so a test should not rely on a value
        // that was stored before set().
        for (const QString &key : m_keys)
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    void set(const QString &key, const QVariant &value)
    {
        platform::UserDefaults::standardUserDefaults().setObjectForKey(value, key);
        m_keys << key;
    }

private:
    QStringList m_keys;
};

inline QString goldenPath(const QString &name)
{
    // CORVEL_SOURCE_DIR must name the source folder; when it is unset the path starts at "/tests".
    return qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Exporting/golden/") + name;
}

inline void expectGolden(const QByteArray &actual, const QString &name)
{
    QFile file(goldenPath(name));
    // Update mode writes the actual bytes and returns without comparing, so such a run says
    // nothing about whether the output was right.
    if (qEnvironmentVariableIsSet("CORVEL_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(actual);
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray expected = file.readAll();
    // Compared as strings so that a failure prints readable text.
    EXPECT_EQ(QString::fromUtf8(actual).toStdString(), QString::fromUtf8(expected).toStdString()) << name.toStdString();
}

} // namespace exchange
