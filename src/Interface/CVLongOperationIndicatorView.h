#pragma once

#include <QString>
#include <QWidget>

// The small rounded panel with a spinner and a title shown over a window
// while the main thread is busy. It is painted only at the operation's
// progress points (the event loop is not running meanwhile), with its
// opacity given by the indicator.
class CVLongOperationIndicatorView : public QWidget {
    Q_OBJECT
public:
    // controlSize 1 is small, anything else regular.
    CVLongOperationIndicatorView(int controlSize, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    // Sizes the panel for the title and centres it on the document window
    // (the view is a child of that window).
    void setTitle(const QString &title, QWidget *documentWindow);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) { m_alpha = alpha; }
    // The spinner's turn, in eighths.
    void setPhase(int phase) { m_phase = phase; }
    int phase() const { return m_phase; }
    int controlSize() const { return m_controlSize; }
    int paintCount() const { return m_paints; }
    QSize spinnerSize() const;
    QPointF titleLocation() const { return m_titleLocation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Tells a reader the title as the panel shows or its title changes.
    void announceTitle();
    QFont titleFont() const;
    int m_controlSize;
    QString m_title;
    QPointF m_titleLocation;
    double m_alpha = 0;
    int m_phase = 0;
    int m_paints = 0;
};
