#pragma once

// Shared by the benchmarks that work in the window of a document of many top
// rows made in memory.

#include "Application/CVDocument.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSize>
#include <QString>

namespace bench {

// A row of `text`, added as the last child of `parent`.
inline CVItem *addTextRow(CVOutline *outline, CVItem *parent, const QString &text)
{
    platform::Ref<CVItem> row = outline->newItem();
    parent->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), outline->outlineColumn());
    return row.get();
}

// A new document whose top rows read text(0) .. text(rows - 1), made without undo.
template <typename Text>
platform::Ref<CVDocument> flatDocument(int rows, Text text)
{
    platform::Ref<CVDocument> document = platform::make<CVDocument>();
    CVOutline *outline = document->outline();
    platform::UndoManager::DisabledRegistration off(document->undoManager());
    for (int i = 0; i < rows; ++i)
        addTextRow(outline, outline->rootItem(), text(i));
    outline->flushQueuedNotifications();
    return document;
}

// The document's window, made off screen at `size` and not yet shown.
inline CVWindowController *offscreenWindow(CVDocument *document, QSize size)
{
    document->makeWindowControllers();
    auto *controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
    controller->window()->setAttribute(Qt::WA_DontShowOnScreen);
    controller->window()->resize(size);
    return controller;
}

// What the window draws on screen, laid out first, into an image of `size`.
inline void paintWindow(CVWindowController *controller, QSize size = QSize(1000, 700))
{
    CVOutlineView *view = controller->outlineView();
    view->layoutCells();
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    view->drawRect(&painter, view->visibleRect());
}

// The same window shown (still off screen) with its first layout done.
inline CVWindowController *shownOffscreenWindow(CVDocument *document, QSize size)
{
    CVWindowController *controller = offscreenWindow(document, size);
    controller->window()->show();
    QCoreApplication::processEvents();
    return controller;
}

} // namespace bench
