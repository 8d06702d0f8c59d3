/*
 * Puts a real outline view over a small model tree described by a layout string, so tests can
 * measure and restyle rows with predictable cell heights and nothing appearing on screen. The
 * constructor builds the rows, columns and scroll view, but the view has no data until open()
 * attaches the source and lays out the cells. Tests then reach rows by name, change an item's
 * style, and call update() to have the view read that item again.
 */
#pragma once

#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/RowTree.h"
#include "OutlineTestSupport.h"
#include "Varn/Style/VSStyle.h"

// A scroll view whose content size the test sets, in points.
class SizedScrollView : public CVScrollView {
public:
    QSizeF contentSize() const override { return size; }
    QSizeF size{400, 300};
};

// A view over a real outline through the test data source; the outline
// column's cells are fixed-height cells reading "h=NN" from their text.
struct RealOutline {
    explicit RealOutline(const QString &layout, RecordingOutlineView *customView = nullptr)
        : outline(platform::make<CVOutline>(nullptr)), source(outline.get()), scroll(std::make_unique<SizedScrollView>()),
          view(customView ? *customView : *new RecordingOutlineView(QRectF(0, 0, 400, 300)))
    {
        rows = rowtree::build(outline.get(), layout);
        scroll->setDocumentView(&view);
        scroll->setAttribute(Qt::WA_DontShowOnScreen);
        scroll->resize(600, 450);
        scroll->show();
        column = CVTableColumn::createOutlineColumn(&view);
        column->setIdentifier(outline->outlineColumn());
        column->setDataCellPrototype(platform::make<FixedCell>(14).get());
        column->setWidth(300);
        view.setOutlineColumn(column.get());
        view.insertColumnAtIndexLoadData(column.get(), 0, false);
        note = platform::make<CVTableColumn>(&view);
        note->setIdentifier(outline->noteColumn());
        note->setDataCellPrototype(platform::make<FixedCell>(0).get());
        view.setNoteTextColumn(note.get());
    }
    void open()
    {
        view.setDataSource(&source);
        view.layoutCells();
    }
    // Detaching comes before the members are destroyed, so a caller's customView that outlives
    // this object keeps no pointer to source.
    ~RealOutline() { view.setDataSource(nullptr); }
    // The name must be one from the layout: rows.value() gives null for others, and setStyle()
    // dereferences it.
    CVOutlineRow *row(const QString &name) { return view.rowForItem(rows.value(name)); }
    void setStyle(const QString &name, const VSStyleAttribute *attribute, const QVariant &value)
    {
        rows.value(name)->style()->setValueForAttribute(value, attribute);
    }
    // Re-reads a row after its item changed, as the window's bridge does.
    void update(const QString &name)
    {
        CVItem *item = rows.value(name);
        auto path = source.outlineViewPathToItem(&view, item);
        view.updateItemAtPath(*path);
    }
    void measured(const QString &name) { view.ensureRowMeasured(row(name)); }

    // Declared before source, which is constructed from outline.get() and is destroyed first.
    platform::Ref<CVOutline> outline;
    TestOutlineDataSource source;
    std::unique_ptr<SizedScrollView> scroll;
    RecordingOutlineView &view;
    platform::Ref<CVTableColumn> column, note;
    QHash<QString, CVItem *> rows;
};
