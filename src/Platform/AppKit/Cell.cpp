/*
 * Holds one value, text or an image, and measures it, draws it and follows the mouse over it for
 * whichever view currently uses it. Measuring and drawing share the same margins and both work in
 * points, so text measured for some bounds fits when drawn there. Drawing records the view, then
 * paints the interior by cell type. Mouse tracking runs its own event loop and reports through the
 * start, continue and stop methods, whose versions here accept everything and do nothing else.
 */
#include "Platform/AppKit/Cell.h"

#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/Text/FontAttributes.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace platform {

namespace {

// Text is measured at one unit per point, whatever the screen.
const QPaintDevice *pointDevice()
{
    // 72 / 0.0254 rounds to 2835 dots per metre, which is 72 dots per inch, so one unit is one
    // point. Built on first use and kept for the life of the process.
    static QImage *device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(qRound(72 / 0.0254));
        image->setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return device;
}

QSizeF imagePointSize(const QImage &image)
{
    if (image.isNull())
        return QSizeF();
    // A 200 x 100 pixel image with a device pixel ratio of 2 measures 100 x 50 points.
    return QSizeF(image.size()) / image.devicePixelRatio();
}

Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case RightTextAlignment:
        return Qt::AlignRight;
    case CenterTextAlignment:
        return Qt::AlignHCenter;
    case JustifiedTextAlignment:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

Cell::Cell() : Cell(QString()) {}

Cell::Cell(const QString &text) : m_type(TextCellType), m_objectValue(text), m_font(defaultTextFont()) {}

Cell::Cell(const QImage &image) : m_type(ImageCellType), m_font(defaultTextFont()), m_image(image) {}

// Members are listed by hand: one added to the class but not here would silently start at its
// default in every copy. The control view and menu are shared with the original, not duplicated.
Cell::Cell(const Cell &other)
    : RefCounted(other),
      m_type(other.m_type),
      m_objectValue(other.m_objectValue),
      m_representedObject(other.m_representedObject),
      m_tag(other.m_tag),
      m_state(other.m_state),
      m_alignment(other.m_alignment),
      m_font(other.m_font),
      m_image(other.m_image),
      m_controlView(other.m_controlView),
      m_menu(other.m_menu),
      m_allowsMixedState(other.m_allowsMixedState),
      m_editable(other.m_editable),
      m_selectable(other.m_selectable),
      m_enabled(other.m_enabled),
      m_highlighted(other.m_highlighted)
{
}

Cell::~Cell() = default;

Ref<Cell> Cell::copy() const
{
    return Ref<Cell>::adopt(new Cell(*this));
}

void Cell::setObjectValue(const QVariant &value)
{
    m_objectValue = value;
}

QString Cell::stringValue() const
{
    const QVariant value = objectValue();
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

AttributedString Cell::attributedStringValue() const
{
    AttributeDictionary attributes;
    attributes = attributesWithFont(attributes, font());
    return AttributedString(stringValue(), attributes);
}

int Cell::intValue() const
{
    // What cannot be converted gives 0: the text "3.7" reads as 0, while the number 3.7 rounds to
    // 4.
    return objectValue().toInt();
}

double Cell::doubleValue() const
{
    return objectValue().toDouble();
}

void Cell::setState(int state)
{
    // Mixed falls back to on where it is not allowed; any other value that is not off also counts
    // as on.
    if (state == MixedState)
        m_state = m_allowsMixedState ? MixedState : OnState;
    else
        m_state = state == OffState ? OffState : OnState;
}

// Cycles off, on, mixed, off when mixed is allowed, else off, on, off. The state itself is left
// unchanged.
int Cell::nextState() const
{
    switch (m_state) {
    case OffState:
        return OnState;
    case OnState:
        return m_allowsMixedState ? MixedState : OffState;
    default:
        return OffState;
    }
}

void Cell::setImage(const QImage &image)
{
    m_image = image;
    // An empty cell becomes an image cell; a text cell keeps its type and goes on drawing its
    // text.
    if (m_type == NullCellType)
        m_type = ImageCellType;
}

QWidget *Cell::controlView() const
{
    return qobject_cast<QWidget *>(m_controlView.data());
}

void Cell::setControlView(QWidget *view)
{
    m_controlView = view;
}

QMenu *Cell::menu() const
{
    return qobject_cast<QMenu *>(m_menu.data());
}

void Cell::setMenu(QMenu *menu)
{
    m_menu = menu;
}

QSizeF Cell::cellSize() const
{
    // Bounds this large leave the text to break only at its own line ends.
    return cellSizeForBounds(QRectF(0, 0, 1e7, 1e7));
}

QSizeF Cell::cellSizeForBounds(QRectF bounds) const
{
    switch (m_type) {
    case ImageCellType:
        return imagePointSize(m_image);
    case TextCellType: {
        const QFontMetricsF metrics(font(), const_cast<QPaintDevice *>(pointDevice()));
        // Bounds narrower than the two margins would give a negative wrapping width, hence the
        // floor of 0.
        const double available = std::max(0.0, bounds.width() - 2 * TextHorizontalMargin);
        const QRectF text = metrics.boundingRect(QRectF(0, 0, available, 1e7), Qt::TextWordWrap, stringValue());
        // Empty text still takes the height of one line.
        const double height = std::max(text.height(), metrics.height());
        // Rounded up before the margins are added: text 40.2 wide takes 41 plus both margins, so
        // it does not wrap again when drawn at this size.
        return QSizeF(std::ceil(text.width()) + 2 * TextHorizontalMargin,
                      std::ceil(height) + 2 * TextVerticalMargin);
    }
    case NullCellType:
        break;
    }
    return QSizeF();
}

QRectF Cell::drawingRectForBounds(QRectF bounds) const
{
    return bounds;
}

QRectF Cell::imageRectForBounds(QRectF bounds) const
{
    const QRectF area = drawingRectForBounds(bounds);
    const QSizeF size = imagePointSize(m_image);
    if (size.isEmpty())
        return QRectF(area.topLeft(), QSizeF());
    // Centred on whole-point offsets: an image 33 wide in an area 100 wide starts at 33, not 33.5.
    // One larger than the area gets a negative offset and overhangs on both sides.
    return QRectF(area.x() + std::floor((area.width() - size.width()) / 2),
                  area.y() + std::floor((area.height() - size.height()) / 2), size.width(), size.height());
}

QRectF Cell::titleRectForBounds(QRectF bounds) const
{
    if (m_type != TextCellType)
        return bounds;
    return drawingRectForBounds(bounds).adjusted(TextHorizontalMargin, TextVerticalMargin, -TextHorizontalMargin,
                                                 -TextVerticalMargin);
}

void Cell::drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view)
{
    // Drawing without a view keeps the one recorded earlier.
    if (view)
        setControlView(view);
    drawInteriorWithFrameInView(painter, frame, view);
}

void Cell::drawInteriorWithFrameInView(QPainter *painter, QRectF frame, QWidget *)
{
    if (!painter)
        return;
    if (m_type == ImageCellType) {
        if (!m_image.isNull())
            painter->drawImage(imageRectForBounds(frame), m_image);
        return;
    }
    if (m_type != TextCellType)
        return;
    const QString text = stringValue();
    if (text.isEmpty())
        return;
    painter->save();
    // The painter is in points; a font's point size must not be scaled twice.
    QFont drawn = font();
    const int dpi = painter->device() ? painter->device()->logicalDpiY() : 72;
    // On a 96 dpi device a 12 point font is set to 9 points, which comes out 12 units high,
    // matching the 72 dpi measurement.
    drawn.setPointSizeF(font().pointSizeF() * 72.0 / (dpi > 0 ? dpi : 72));
    painter->setFont(drawn);
    painter->setPen(m_enabled ? QColor(Qt::black) : QColor(128, 128, 128));
    painter->drawText(titleRectForBounds(frame), int(qtAlignment(alignment()) | Qt::AlignTop | Qt::TextWordWrap), text);
    painter->restore();
}

bool Cell::startTrackingAtInView(QPointF, QWidget *)
{
    return true;
}

bool Cell::continueTrackingAtInView(QPointF, QPointF, QWidget *)
{
    return true;
}

void Cell::stopTrackingAtInViewMouseIsUp(QPointF, QPointF, QWidget *, bool) {}

// Returns true only when the button is released inside rect. With untilMouseUp the press may start
// outside and the pointer may leave and come back; without it, leaving rect ends tracking at once
// with false.
bool Cell::trackMouseInRectOfViewUntilMouseUp(const Event &event, QRectF rect, QWidget *view, bool untilMouseUp)
{
    // Keep this cell alive while the nested loop may run arbitrary code.
    Ref<Cell> keep(this);
    QPointF last = event.location;
    bool inside = rect.contains(last);
    if (!inside && !untilMouseUp)
        return false;
    // A false answer only silences the continue calls: the loop still runs, and the stop method is
    // still called at the end.
    bool tracking = startTrackingAtInView(last, view);
    setHighlighted(inside);
    MouseTrackingSource *source = MouseTrackingSource::current();
    for (;;) {
        const Event next = source->nextEventAfterPressInView(view);
        const QPointF point = next.location;
        inside = rect.contains(point);
        // Tested before the exit check, so a release outside rect is reported as mouse up whatever
        // untilMouseUp says. The highlight is cleared first, so the stop method finds the cell
        // already unhighlighted.
        if (next.type == Event::MouseUp) {
            setHighlighted(false);
            stopTrackingAtInViewMouseIsUp(last, point, view, true);
            return inside;
        }
        if (!inside && !untilMouseUp) {
            setHighlighted(false);
            stopTrackingAtInViewMouseIsUp(last, point, view, false);
            return false;
        }
        setHighlighted(inside);
        // Once continuing is refused it is not asked again during this press.
        if (tracking)
            tracking = continueTrackingAtInView(last, point, view);
        last = point;
    }
}

QMenu *Cell::menuForEventInRectOfView(const Event &, QRectF, QWidget *)
{
    return menu();
}

} // namespace platform
