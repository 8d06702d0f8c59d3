#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

// Holds a live child view (a movie player) at a place in a document view and
// keeps it there as the window redisplays and resizes. While a sheet blocks
// the window, the child is hidden and a picture of it stands in its place,
// so nothing live shows through over the sheet.
class CVWindowView : public QWidget {
    Q_OBJECT
public:
    explicit CVWindowView(QWidget *childView, QWidget *parent = nullptr);
    ~CVWindowView() override;

    QWidget *childView() const { return m_childView.data(); }
    // The picture shown while a sheet is up; null otherwise.
    const QImage &childImage() const { return m_childImage; }

    // Movie cells hold their players in window views from now on.
    static void install();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void viewWillMoveToWindow(QWidget *window);
    void _windowWillDisplay();
    void _windowWillBeginSheet();
    void _windowDidEndSheet();
    void _windowDidResize();
    void _updateFrames();

    QPointer<QWidget> m_childView;
    QPointer<QWidget> m_window;
    QImage m_childImage;
};
