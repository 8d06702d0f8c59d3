#pragma once

#include <QPointer>
#include <QWidget>

// Keeps a 20-point margin around the theme grid inside the chooser's scroll
// area: whenever the grid's size changes the view takes the grid's size plus
// 40 and puts the grid back at (20, 20).
class CVKeynoteThemeMatrixInsetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int Margin = 20;

    explicit CVKeynoteThemeMatrixInsetView(QWidget *parent = nullptr);
    ~CVKeynoteThemeMatrixInsetView() override;

    QWidget *insetView() const { return m_insetView; }
    void setInsetView(QWidget *view);
    // Follows the grid's size now (also called on its resize and move).
    void _insetViewFrameChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_insetView;
};
