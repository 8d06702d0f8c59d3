#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

// A kind of ruler marker. The seven kinds live for the process and are
// compared by identity. Markers of a higher level sort and draw later, so
// they lie on top and win hit tests.
class CVMeasureMarkerType {
public:
    static const CVMeasureMarkerType *firstLineHeadIndentMarkerType();
    static const CVMeasureMarkerType *headIndentMarkerType();
    static const CVMeasureMarkerType *tailIndentMarkerType();
    static const CVMeasureMarkerType *leftTabMarkerType();
    static const CVMeasureMarkerType *rightTabMarkerType();
    static const CVMeasureMarkerType *centerTabMarkerType();
    static const CVMeasureMarkerType *decimalTabMarkerType();
    // Left, right, center and decimal tab, in that order.
    static QList<const CVMeasureMarkerType *> addableTypes();

    const QString &imageName() const { return m_imageName; }
    // The image's logical size is its size in ruler points.
    const QImage &image() const { return m_image; }
    const QImage &selectedImage() const { return m_selectedImage; }
    QSizeF imageSize() const;
    // x: from the image's left edge to the marker; y: lift of the image's bottom.
    QPointF imageOrigin() const { return m_imageOrigin; }
    bool movable() const { return m_movable; }
    bool addable() const { return m_addable; }
    QString title() const;
    unsigned level() const { return m_level; }

    // -1, 0 or 1; the same object is 0.
    int compareByLevel(const CVMeasureMarkerType *other) const;
    QString shortDescription() const;

private:
    CVMeasureMarkerType(const QString &imageName, QPointF imageOrigin, bool movable, bool addable, const QString &title,
                        unsigned char level);
    static void ensureTypes();
    QString m_imageName;
    QImage m_image;
    QImage m_selectedImage;
    QPointF m_imageOrigin;
    QString m_title;
    bool m_movable;
    bool m_addable;
    unsigned char m_level;
};
