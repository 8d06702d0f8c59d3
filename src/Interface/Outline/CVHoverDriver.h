#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

class CVHover;
class QWidget;

// A view that makes hovers for points in its own coordinates (points for the
// outline view); none by default.
class CVHoverProvider {
public:
    virtual ~CVHoverProvider();
    virtual platform::Ref<CVHover> createHoverForPoint(const QPointF &point) = 0;
};

// The one current hover of the application, fed from the views' mouse moves.
// A hover lives while the pointer stays inside its valid rect; its window
// closing or another window becoming active ends it.
class CVHoverDriver : public QObject {
    Q_OBJECT
public:
    static CVHoverDriver &shared();
    ~CVHoverDriver() override;

    CVHover *currentHover() const { return m_current.get(); }
    // point: in the view's coordinates. A window with an open sheet leaves the hovers to the sheet.
    void updateHoverFromPointInView(QWidget *view, const QPointF &point);
    // The same for a view that cannot make hovers itself (a text view lives
    // below this layer): provider makes them for it.
    void updateHoverFromPointInViewProvider(QWidget *view, const QPointF &point, CVHoverProvider *provider);
    void invalidateHover();
    // Hover debugging draws each hover's valid rect; it starts from the
    // "CVDebugHover" default and Toggle Hover Debugging flips it.
    static bool debugHover();
    static void setDebugHover(bool flag);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CVHoverDriver();
    static void redisplay(QWidget *view, const QRectF &rect);
    platform::Ref<CVHover> m_current;
};
