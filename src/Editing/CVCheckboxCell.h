#pragma once

#include "Editing/CVOutlineViewCellProtocol.h"

class VAImage;

// Draws and toggles a checkbox state: the data cell of checkbox columns, the
// title cell of a checkbox topic column, and the status box of every topic
// cell. The state is the object value: 0 unchecked, 1 mixed, 2 checked,
// 3 none (nothing drawn, not clickable).
class CVCheckboxCell : public CVOutlineViewCellProtocol {
public:
    enum { Unchecked = 0, Mixed = 1, Checked = 2, NoState = 3 };

    CVCheckboxCell();
    platform::Ref<platform::Cell> copy() const override;

    unsigned optionalMessages() const override { return Animates; }
    bool requireFirstLineCenterlineAlignment() const override { return true; }

    int checkState() const;
    void setCheckState(int state);
    double animationParameter() const { return m_animationParameter; }
    void setAnimationParameter(double opacity) override { m_animationParameter = opacity; }

    // The size of the "Checked" image, whatever the bounds.
    QSizeF cellSizeForBounds(QRectF bounds) const override;
    // The top band of the frame, the cell's natural height.
    QRectF checkboxRectForFrame(QRectF frame) const;
    QRectF imageRectForBounds(QRectF bounds) const override;
    QString stringForObjectValue(const CVObjectValue &value) override { return value.stringValue(); }

    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *row,
                                      CVTableColumn *column) override;
    void drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view) override;
    int shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *view, QRectF frame) override;
    CVCellTrackingResult trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event, QWidget *view,
                                                                  QRectF frame, QPointF *dragOffset,
                                                                  CVTableColumn *column) override;

    static VAImage *checkedImage();
    static VAImage *uncheckedImage();
    static VAImage *mixedImage();

protected:
    ~CVCheckboxCell() override;
    CVCheckboxCell(const CVCheckboxCell &) = default;

private:
    double m_animationParameter = 1.0;
};
