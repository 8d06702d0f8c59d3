#pragma once

#include "Platform/AppKit/Cell.h"
#include "Platform/Foundation/RefCounted.h"

#include <QFont>
#include <QImage>

class CVKeynoteTheme;

// One theme preview with its title beneath, for the theme grid and the
// preview of the Keynote export pane. The cell draws nothing without an
// image, title included; a selected cell (state on) is framed in yellow.
class CVKeynoteThemeCell : public platform::Cell {
public:
    // The space of a 120 x 90 preview with its shadow.
    static constexpr qreal PreviewWidth = 124;

    CVKeynoteThemeCell();
    ~CVKeynoteThemeCell() override;

    platform::Ref<platform::Cell> copy() const override;

    void setImage(const QImage &image) { m_image = image; }
    QImage image() const { return m_image; }
    CVKeynoteTheme *theme() const { return m_theme.get(); }
    void setTheme(CVKeynoteTheme *theme);

    // Regular cells title in the 12-point font, small ones in the small font.
    bool isSmall() const { return m_small; }
    void setSmall(bool small) { m_small = small; }
    static QFont titleFont(bool small);

    QSizeF cellSize() const override;
    void drawInteriorWithFrameInView(QPainter *painter, QRectF frame, QWidget *view) override;

private:
    QImage m_image;
    platform::Ref<CVKeynoteTheme> m_theme;
    bool m_small = false;
};
