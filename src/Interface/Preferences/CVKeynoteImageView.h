#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QImage>
#include <QWidget>

class CVKeynoteTheme;
class CVKeynoteThemeCell;

// Shows one theme through a theme cell filling the view; not opaque.
class CVKeynoteImageView : public QWidget {
    Q_OBJECT
public:
    explicit CVKeynoteImageView(QWidget *parent = nullptr);
    ~CVKeynoteImageView() override;

    CVKeynoteThemeCell *cell() const { return m_cell.get(); }
    // The theme's preview and name (an empty title without a theme).
    void setTheme(CVKeynoteTheme *theme);
    CVKeynoteTheme *theme() const;
    void setImage(const QImage &image);
    QImage image() const;
    void setTitle(const QString &title);
    QString title() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    platform::Ref<CVKeynoteThemeCell> m_cell;
};
