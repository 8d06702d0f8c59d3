#pragma once

#include <QColor>
#include <QTableView>

// A table that draws each run of selected rows as one vertical gradient with
// a 1-point top line in the selection colour, grey while it lacks the focus
// or its window is inactive. A change at one end of a run changes the whole
// run, so any selection change redraws the table.
class CVGradientTableView : public QTableView {
    Q_OBJECT
public:
    explicit CVGradientTableView(QWidget *parent = nullptr);

    struct Colors {
        QColor base, top, bottom;
    };
    static Colors gradientColors(const QColor &base, bool grey);
    // The base colour of the selection.
    static QColor alternateSelectedControlColor();
    void highlightSelectionInClipRect(QPainter *painter, const QRect &clip);
    virtual bool drawsAsFocused() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
