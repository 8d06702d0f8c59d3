#pragma once

#include <QWidget>

class CVMeasureUnit;
class QMenu;
class QToolButton;

extern const QString CVMeasureViewChangedUnits;           // "CVMeasureViewChangedUnits", sender the ruler
extern const QString CVMeasureViewStylesWillPopUp;        // the Styles pull-down is about to show, sender the ruler

// The ruler over a document's text: for now its unit and its Styles
// pull-down; it reserves the height the full ruler will need.
class CVMeasureView : public QWidget {
    Q_OBJECT
public:
    explicit CVMeasureView(QWidget *parent = nullptr);
    ~CVMeasureView() override;

    const CVMeasureUnit *measurementUnit() const { return m_unit; }
    // Posts CVMeasureViewChangedUnits when the unit changes.
    void setMeasurementUnit(const CVMeasureUnit *unit);
    // The height the ruler needs (points).
    double requiredThickness() const { return 26; }
    QToolButton *stylesPullDownButton() const { return m_styles; }
    QMenu *stylesMenu() const { return m_stylesMenu; }

    // Every ruler showing target re-reads it.
    static void targetChanged(QObject *target);
    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    int targetChangeCount() const { return m_targetChanges; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const CVMeasureUnit *m_unit;
    QToolButton *m_styles;
    QMenu *m_stylesMenu;
    QObject *m_target = nullptr;
    int m_targetChanges = 0;
};
