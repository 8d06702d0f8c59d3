/*
 * Builds a document window over a small outline for tests of window commands. A fixture creates a
 * document and a controller, fills the outline from depth and topic pairs, and attaches the
 * controller to the document when the test opens the window. The controller's overrides record
 * each request to edit and create a plain text view, which counts as the current field editor only
 * while the outline view says it is editing. Rows and columns are added with undo registration
 * off, so they leave nothing on the undo stack.
 */
#pragma once

// A document window over a small outline, with the outline view's in-place
// editing stood in for by a plain text view holding a copy of the edited
// cell's text: the commands' tests watch what is edited and selected.

#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextView.h"
#include "XML/CVXMLImporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace windowcommands {

// A document a window can bind: the kit's document plus what the model
// asks; empty, or read from a native file wrapper (loaded says whether it was).
class Document : public platform::Document, public CVDocumentInterface {
public:
    explicit Document(platform::FileWrapper *wrapper = nullptr)
    {
        // With grouping by event off, no undo group opens by itself, so tests wrap their edits in
        // step.
        undoManager()->setGroupsByEvent(false);
        // Lasts until the constructor ends, so creating and reading the outline cannot be undone.
        platform::UndoManager::DisabledRegistration off(undoManager());
        m_outline = platform::make<CVOutline>(this);
        if (wrapper) {
            CVXMLImporter importer(m_outline.get(), nullptr, false, false);
            loaded = importer.loadXMLDocumentFromFileWrapper(wrapper);
            // Drops the notifications that loading has queued, so they are not delivered later as
            // if the outline had just changed.
            m_outline->cancelQueuedNotifications();
        }
        m_outline->finishedLoadingIntoDocument();
    }
    ~Document() override
    {
        // Runs while the outline still exists, since members are destroyed after this body, so no
        // undo action outlives it.
        undoManager()->removeAllActions();
        // As a close does: private copies of attachments go with the document.
        for (const QString &path : m_filesToDelete)
            QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    }
    void addFileToDeleteOnSaveOrClose(const QString &path, CVDocumentTemporaryFileOwner *) override
    {
        // Only noted here; the destructor deletes the file or folder. The owner is ignored.
        m_filesToDelete.append(path);
    }
    // The qualified name is needed: without it the function would call itself. The same holds for
    // fileName.
    platform::UndoManager *undoManager() const override { return platform::Document::undoManager(); }
    CVDocumentDelegate *delegate() const override { return m_delegate; }
    CVOutline *outline() const override { return m_outline.get(); }
    QString fileName() const override { return platform::Document::fileName(); }

    // Runs one user action as one undo step.
    template <class F>
    void step(F &&edit)
    {
        undoManager()->beginUndoGrouping();
        edit();
        undoManager()->endUndoGrouping();
    }

    // Stays false for a document made without a wrapper too, not only when the import fails.
    bool loaded = false;
    CVDocumentDelegate *m_delegate = nullptr;
    platform::Ref<CVOutline> m_outline;
    QStringList m_filesToDelete;
};

class Controller : public CVWindowController {
public:
    struct Edit {
        CVItem *item;
        CVColumn *column;
        platform::Range range;
    };
    std::vector<Edit> edits;
    std::vector<platform::Range> titleEdits;
    std::vector<CVItem *> noteEdits;
    // Set to false to act out a view that refuses to edit: the request is still recorded, but no
    // editor is made.
    bool fieldEditorComesUp = true;
    std::unique_ptr<platform::TextView> editor;
    std::unique_ptr<platform::TextView> noteEditor;

    // Puts a cell in edit as the view would, with the caret or selection given.
    void beginEditing(CVItem *item, CVColumn *column, platform::Range range)
    {
        CVOutlineRow *row = outlineView()->rowForItem(item);
        // ASSERT leaves only this function: an item without a row marks the test as failed, but
        // its caller carries on.
        ASSERT_NE(row, nullptr);
        startEditingRowColumnRange(row, outlineView()->tableColumnWithIdentifier(column), range);
    }
    platform::TextView *fieldEditor() const { return currentFieldEditor(); }
    void outlineViewEndEditingForTesting() { outlineViewEndEditing(); }

    platform::TextView *currentFieldEditor() const override
    {
        // The view's state decides, so an editor left over while the view is not editing does not
        // count.
        return outlineView() && outlineView()->isEditing() ? editor.get() : nullptr;
    }
    bool startEditingRowColumnRange(CVOutlineRow *row, CVTableColumn *column, platform::Range range) override
    {
        auto *item = dynamic_cast<CVItem *>(row->item());
        auto *modelColumn = dynamic_cast<CVColumn *>(column->identifier());
        // Recorded before the check below, so refused requests appear in the list as well.
        edits.push_back({item, modelColumn, range});
        // Only columns with type code 0 get an editor. The column must carry a CVColumn, as its
        // code is read here.
        if (!fieldEditorComesUp || modelColumn->typeCode() != 0)
            return false;
        // The view has to be marked as editing, or currentFieldEditor would return null despite
        // the new editor.
        outlineView()->setEditingRowColumnForTesting(row, column);
        editor = std::make_unique<platform::TextView>();
        editor->setString(item->stringValueForColumn(modelColumn));
        editor->setSelectedRange(range);
        return true;
    }
    platform::TextView *editNoteAndSelectRange(CVItem *item, platform::Range range) override
    {
        noteEdits.push_back(item);
        // Destroys the editor of an earlier call, so a returned pointer is good only until the
        // next note edit. fieldEditorComesUp plays no part here.
        noteEditor = std::make_unique<platform::TextView>();
        noteEditor->setString(item->stringValueForNoteColumn());
        noteEditor->setSelectedRange(range);
        return noteEditor.get();
    }
    void _editTitleAndSelectRange(platform::Range range) override { titleEdits.push_back(range); }

protected:
    void outlineViewEndEditing() override
    {
        if (outlineView())
            outlineView()->setEditingRowColumnForTesting(nullptr, nullptr);
        editor.reset();
    }
    // Ending an edit writes nothing back to the item, so aborting needs no different treatment.
    void outlineViewAbortEditing() override { outlineViewEndEditing(); }
};

// A window over rows made from a compact description: each entry is the
// row's depth (1 for a top-level row) and its topic.
class WindowFixture : public ::testing::Test {
public:
    struct RowSpec {
        int depth;
        const char *topic;
    };

    void SetUp() override
    {
        document = platform::make<Document>();
        controller = platform::make<Controller>();
        // The delegate is set from the start, but the controller joins the document only in open,
        // so build can run without a window.
        document->m_delegate = controller.get();
    }
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        // A test that never loaded the window has nothing to close.
        if (controller->isWindowLoaded())
            controller->close();
    }

public:
    void build(std::initializer_list<RowSpec> rows)
    {
        CVOutline *o = outline();
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        // Holds the path to the latest row: the root at index 0, then the last row added at each
        // depth.
        std::vector<CVItem *> parents{o->rootItem()};
        for (const RowSpec &spec : rows) {
            platform::Ref<CVItem> row = o->newItem();
            // Cutting the list to the row's depth leaves its parent last. With depths 1, 2, 2 the
            // third row cuts root, a, b to root, a and becomes the second child of a. A depth must
            // be at least 1 and at most one more than the row before, as a larger step would fill
            // the gap with null parents.
            parents.resize(size_t(spec.depth));
            parents.back()->addChildItem(row.get());
            setText(row.get(), o->outlineColumn(), QString::fromUtf8(spec.topic));
            parents.push_back(row.get());
        }
        // Done after the loop, because a row has no children yet at the moment it is added.
        o->rootItem()->iterateDescendents([](CVItem *item) {
            if (item->hasChildren())
                item->setIsExpanded(true);
            return false;
        });
        o->flushQueuedNotifications();
    }
    void open()
    {
        document->addWindowController(controller.get());
        outline()->flushQueuedNotifications();
    }

    static void setText(CVItem *row, CVColumn *column, const QString &text)
    {
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), column);
    }
    // A new user column of a type, at the end.
    CVColumn *addColumn(int typeCode, const QString &title = QString())
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        auto column = platform::make<CVColumn>(typeCode, outline(), QString());
        if (!title.isEmpty())
            column->setTitle(title);
        outline()->addColumn(column.get());
        outline()->flushQueuedNotifications();
        // The local reference ends here; the column lives on through the outline it was added to.
        return column.get();
    }

    CVOutline *outline() const { return document->outline(); }
    CVOutlineView *view() const { return controller->outlineView(); }
    // Follows child indexes down from the root: 0, 2 is the third child of the first top-level
    // row, and an empty list gives the root itself. Each index must exist.
    CVItem *row(std::initializer_list<int> indexes) const
    {
        CVItem *item = outline()->rootItem();
        for (int index : indexes)
            item = item->children()[size_t(index)].get();
        return item;
    }
    QString topic(CVItem *item) const { return item->stringValueForOutlineColumn(); }
    QStringList topics(CVItem *parent) const
    {
        QStringList list;
        for (const auto &child : parent->children())
            list.append(child->stringValueForOutlineColumn());
        return list;
    }
    void select(std::initializer_list<CVItem *> items)
    {
        CVOutlineView::ItemList list;
        for (CVItem *item : items)
            list.append(item);
        // Goes through the controller's outline view, so the window has to be open.
        view()->setSelectedItems(list);
    }

    platform::Ref<Document> document;
    platform::Ref<Controller> controller;
};

} // namespace windowcommands
