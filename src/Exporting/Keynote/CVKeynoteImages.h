#pragma once

#include <QImage>

// Master slide thumbnails as the theme chooser shows them.

// A copy of the image with a white frame `width` points wide along its bounds.
QImage CVKeynoteCreateImageByAddingWhiteBorder(const QImage &image, qreal width);
// The image on a white card with a soft shadow, 4 points wider and higher.
QImage CVKeynoteCreateShadowedImage(const QImage &image);
