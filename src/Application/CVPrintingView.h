#pragma once

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

class QPainter;
class CVDocument;

namespace platform {
class PrintInfo;
}

// What printing needs of the view that lays the outline out in pages. The
// outline view's printing subclass provides it; until then a plain one
// prints each row's text, indented by level.
class CVPrintingView {
public:
    virtual ~CVPrintingView() = default;
    virtual int pageCountForPageSize(const QSizeF &pageSize) = 0;
    // pageNumber counts from 1; pageRect is in points.
    virtual void drawPage(QPainter &painter, int pageNumber, const QRectF &pageRect) = 0;

    using Factory = std::function<std::unique_ptr<CVPrintingView>(CVDocument &document, const platform::PrintInfo &info)>;
    static void setFactory(Factory factory);
    static std::unique_ptr<CVPrintingView> create(CVDocument &document, const platform::PrintInfo &info);
};
