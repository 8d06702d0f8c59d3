#pragma once

#include <QColor>
#include <QWidget>

// The one-point line under the section title.
class CVStackViewSeparator : public QWidget {
    Q_OBJECT
public:
    explicit CVStackViewSeparator(QWidget *parent = nullptr);
    // The line colour when nothing else is said.
    static QColor systemGridColor() { return QColor(0xcc, 0xcc, 0xcc); }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Keeps its width; one point high.
    void sizeToFit();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
