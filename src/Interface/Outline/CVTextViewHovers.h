#pragma once

#include "Interface/Outline/CVHoverDriver.h"

#include <QObject>

class CVTextView;

// Feeds a text view's mouse moves to the hover driver and answers its hovers
// (attachments, links, the I-beam) from the text view, in the view's points.
// It lives as the text view's child.
class CVTextViewHovers : public QObject, public CVHoverProvider {
    Q_OBJECT
public:
    static CVTextViewHovers *install(CVTextView *view);
    platform::Ref<CVHover> createHoverForPoint(const QPointF &point) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CVTextViewHovers(CVTextView *view);
    CVTextView *m_view;
};
