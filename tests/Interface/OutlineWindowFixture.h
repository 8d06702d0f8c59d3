#pragma once

// A real document window over a small outline: Plan > (Book flights, Pack),
// Relax, with a checkbox column "Done" and a number column "Cost"; and a
// recorder of what a widget of it is asked to repaint.
#include "WindowCommandsSupport.h"
#include "support/OutlineColumns.h"

#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>

namespace outlinewindow {

// The window's document stand-in the command tests use too.
using WindowFixtureDocument = windowcommands::Document;

class OutlineWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = platform::make<WindowFixtureDocument>();
        controller = platform::make<CVWindowController>();
        document->m_delegate = controller.get();
        CVOutline *o = document->outline();
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        corvel::fixture::addColumns(o, {{CVCheckboxColumnType, "Done"}, {CVNumberColumnType, "Cost"}});
        // Plan > (Book flights, Pack), Relax
        plan = addRow(o->rootItem(), QStringLiteral("Plan"));
        flights = addRow(plan, QStringLiteral("Book flights"));
        addRow(plan, QStringLiteral("Pack"));
        addRow(o->rootItem(), QStringLiteral("Relax"));
        plan->setIsExpanded(true);
        document->addWindowController(controller.get());
        controller->window()->resize(700, 400);
        controller->window()->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutlineView *view() const { return controller->outlineView(); }
    CVItem *addRow(CVItem *parent, const QString &text)
    {
        CVOutline *o = document->outline();
        platform::Ref<CVItem> row = o->newItem();
        parent->addChildItem(row.get());
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), o->outlineColumn());
        return row.get();
    }
    platform::Ref<WindowFixtureDocument> document;
    platform::Ref<CVWindowController> controller;
    CVItem *plan = nullptr;
    CVItem *flights = nullptr;
};

// Collects what a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintRecorder() override { m_widget->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;

private:
    QWidget *m_widget;
};

} // namespace outlinewindow
