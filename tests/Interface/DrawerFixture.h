/*
 * Builds a document and its window controller for a test, and leaves adding the window to the
 * test. SetUp makes the two and links them, the helpers then fill the outline with rows and notes,
 * and bind() adds the controller once they are in place. TearDown takes the controller off the
 * document again and closes its window.
 */
#pragma once

// A bound document window for the drawer's tests: a small document with a
// few rows (optionally sections) and its window controller.

#include "Interface/CVWindowController.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/UndoManager.h"

#include "WindowCommandsSupport.h"

#include <gtest/gtest.h>

namespace drawertest {

inline CVItem *addRow(CVOutline *outline, CVItem *parent, const QString &text)
{
    // This reference ends on return, so the caller's plain pointer relies on the parent keeping
    // the row.
    platform::Ref<CVItem> row = outline->newItem();
    parent->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), outline->outlineColumn());
    return row.get();
}

inline void setNote(CVOutline *outline, CVItem *row, const QString &text)
{
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), outline->noteColumn());
}

template <class Controller = CVWindowController>
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = platform::make<windowcommands::Document>();
        controller = platform::make<Controller>();
        document->m_delegate = controller.get();
    }
    // Adds the window once the rows are in place.
    void bind() { document->addWindowController(controller.get()); }
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        // A test that never loaded the window has nothing to close.
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutline *outline() const { return document->outline(); }
    CVItem *root() const { return outline()->rootItem(); }
    CVItem *add(CVItem *parent, const QString &text) { return addRow(outline(), parent, text); }

    platform::Ref<windowcommands::Document> document;
    platform::Ref<Controller> controller;
};

} // namespace drawertest
