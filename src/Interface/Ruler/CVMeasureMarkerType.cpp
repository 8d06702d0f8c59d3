/*
 * Holds the seven shared marker types of the ruler, each with its pictures, title, level and image
 * origin. The first call of an accessor creates them all through ensureTypes(), and the
 * constructor paints the pictures and enters addable types in a separate list. Later calls return
 * the same pointers, so callers can compare types by address. The level puts the first line indent
 * before the head and tail indents, and those before the tabs.
 */
#include "Interface/Ruler/CVMeasureMarkerType.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace {
// Drawn at four times their size so they stay sharp on scaled screens.
constexpr qreal kImageScale = 4;

// All null until ensureTypes() has run; the accessors below depend on the index each type gets
// there.
const CVMeasureMarkerType *g_types[7];
// A function-local list, so it is constructed by the time the first type's constructor appends to
// it.
QList<const CVMeasureMarkerType *> &addableList()
{
    static QList<const CVMeasureMarkerType *> list;
    return list;
}

// Every branch must set the size, because markerImage() allocates its pixels from it. Coordinates
// are in unscaled units with y pointing down.
QPainterPath shapeNamed(const QString &name, QSizeF *size)
{
    QPainterPath path;
    if (name.endsWith(QLatin1String("FirstLineHeadIndent"))) {
        *size = QSizeF(11, 5);
        path.addPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(10.5, 0.5), QPointF(5.5, 4.5)}));
    } else if (name.endsWith(QLatin1String("Margin"))) {
        *size = QSizeF(11, 7);
        path.addPolygon(QPolygonF({QPointF(5.5, 0.5), QPointF(10.5, 6.5), QPointF(0.5, 6.5)}));
    } else if (name.endsWith(QLatin1String("LeftTab"))) {
        *size = QSizeF(7, 7);
        path.addRect(QRectF(0, 0, 2, 7));
        path.addRect(QRectF(0, 5, 7, 2));
    } else if (name.endsWith(QLatin1String("RightTab"))) {
        *size = QSizeF(7, 7);
        path.addRect(QRectF(5, 0, 2, 7));
        path.addRect(QRectF(0, 5, 7, 2));
    } else {
        *size = QSizeF(11, 7);
        path.addRect(QRectF(4.5, 0, 2, 7));
        path.addRect(QRectF(0, 5, 11, 2));
        if (name.endsWith(QLatin1String("DecimalTab")))
            path.addRect(QRectF(8, 1, 2, 2));
    }
    // The bars of a tab overlap at their corner or crossing; the default odd-even rule would leave
    // a hole there, such as the 2 by 2 square at the foot of the left tab.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QImage markerImage(const QString &name, bool selected)
{
    QSizeF size;
    const QPainterPath path = shapeNamed(name, &size);
    // An 11 by 5 shape gets 44 by 20 pixels. A new QImage holds undefined pixels, hence the
    // transparent fill.
    QImage image((size * kImageScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter is opened, so that the path's unscaled coordinates spread over all
    // the pixels.
    image.setDevicePixelRatio(kImageScale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = selected ? QColor(40, 90, 200) : QColor(64, 64, 64);
    painter.setPen(QPen(fill.darker(130), 0.5));
    painter.setBrush(fill);
    painter.drawPath(path);
    return image;
}
} // namespace

CVMeasureMarkerType::CVMeasureMarkerType(const QString &imageName, QPointF imageOrigin, bool movable, bool addableType,
                                         const QString &title, unsigned char level)
    : m_imageName(imageName), m_image(markerImage(imageName, false)),
      m_selectedImage(markerImage(imageName + QStringLiteral("-Selected"), true)), m_imageOrigin(imageOrigin),
      m_title(title), m_movable(movable), m_addable(addableType), m_level(level)
{
    // Creation order therefore becomes the order of addableTypes(): left, right, center, decimal.
    if (addableType)
        addableList().append(this);
}

void CVMeasureMarkerType::ensureTypes()
{
    // The static's initializer runs once, even when several threads arrive together. Nothing
    // called from within it may call ensureTypes() again, as re-entering the initialization is
    // undefined behaviour.
    static const bool made = [] {
        const QString prefix = QStringLiteral("CVMeasureMarkerType-");
        g_types[0] = new CVMeasureMarkerType(prefix + QStringLiteral("FirstLineHeadIndent"), {5, 1}, true, false,
                                             QStringLiteral("First line head indent"), 0);
        // Head and tail indent share picture and level; only the title and the instance itself
        // separate them, so they need two objects.
        g_types[1] = new CVMeasureMarkerType(prefix + QStringLiteral("Margin"), {5, 0}, true, false, QStringLiteral("Head indent"), 1);
        g_types[2] = new CVMeasureMarkerType(prefix + QStringLiteral("Margin"), {5, 0}, true, false, QStringLiteral("Tail indent"), 1);
        g_types[3] = new CVMeasureMarkerType(prefix + QStringLiteral("LeftTab"), {0, 0}, true, true, QStringLiteral("Left Tab"), 2);
        g_types[4] = new CVMeasureMarkerType(prefix + QStringLiteral("RightTab"), {6, 0}, true, true, QStringLiteral("Right Tab"), 2);
        g_types[5] = new CVMeasureMarkerType(prefix + QStringLiteral("CenterTab"), {5, 0}, true, true, QStringLiteral("Center Tab"), 2);
        g_types[6] = new CVMeasureMarkerType(prefix + QStringLiteral("DecimalTab"), {5, 0}, true, true, QStringLiteral("Decimal Tab"), 2);
        return true;
    }();
    (void)made;
}

const CVMeasureMarkerType *CVMeasureMarkerType::firstLineHeadIndentMarkerType() { ensureTypes(); return g_types[0]; }
const CVMeasureMarkerType *CVMeasureMarkerType::headIndentMarkerType() { ensureTypes(); return g_types[1]; }
const CVMeasureMarkerType *CVMeasureMarkerType::tailIndentMarkerType() { ensureTypes(); return g_types[2]; }
const CVMeasureMarkerType *CVMeasureMarkerType::leftTabMarkerType() { ensureTypes(); return g_types[3]; }
const CVMeasureMarkerType *CVMeasureMarkerType::rightTabMarkerType() { ensureTypes(); return g_types[4]; }
const CVMeasureMarkerType *CVMeasureMarkerType::centerTabMarkerType() { ensureTypes(); return g_types[5]; }
const CVMeasureMarkerType *CVMeasureMarkerType::decimalTabMarkerType() { ensureTypes(); return g_types[6]; }

QList<const CVMeasureMarkerType *> CVMeasureMarkerType::addableTypes()
{
    // Without this the list would be empty when no accessor had been called before.
    ensureTypes();
    return addableList();
}

QSizeF CVMeasureMarkerType::imageSize() const
{
    // Divides the pixels by the device pixel ratio, so 44 by 28 pixels give 11 by 7.
    return m_image.deviceIndependentSize();
}

QString CVMeasureMarkerType::title() const
{
    // Looked up at each call, so a translator installed later still takes effect; without a
    // translation the English text comes back.
    return QCoreApplication::translate("CVMeasureMarkerType", m_title.toUtf8().constData());
}

int CVMeasureMarkerType::compareByLevel(const CVMeasureMarkerType *other) const
{
    // A null type counts as equal, which leaves the decision to the caller's next criterion.
    if (other == this || !other)
        return 0;
    return m_level < other->m_level ? -1 : m_level > other->m_level ? 1 : 0;
}

QString CVMeasureMarkerType::shortDescription() const
{
    // Shows the address in hexadecimal and the untranslated title, so the text does not vary with
    // the language.
    return QStringLiteral("<CVMeasureMarkerType:%1 %2>").arg(quintptr(this), 0, 16).arg(m_title);
}
