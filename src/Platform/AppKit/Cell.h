#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QMenu;
class QPainter;
class QWidget;

namespace platform {

struct Event;

// A lightweight drawer and tracker of one value, not a widget: views keep
// cells (often one copy per row), ask them for sizes and rectangles, let
// them draw into any painter (screen, image, printer) and let them track the
// mouse after a press. Coordinates are the drawing view's, in points, y
// growing downwards.
//
// A text cell shows its string value in its font; an image cell its image
// (sized in points: a 2x image counts half its pixels).
class Cell : public RefCounted {
public:
    enum CellType { NullCellType, TextCellType, ImageCellType };
    // Button-like states; a checkbox that allows mixed cycles through all three.
    enum CellState { MixedState = -1, OffState = 0, OnState = 1 };

    Cell();                                  // a text cell with an empty string
    explicit Cell(const QString &text);      // a text cell
    explicit Cell(const QImage &image);      // an image cell (null image: none yet)

    // A new cell like this one: same values and settings, its own count.
    virtual Ref<Cell> copy() const;

    CellType type() const { return m_type; }
    void setType(CellType type) { m_type = type; }

    // Values. The object value is what the cell shows; the string value is
    // its text (a QString's own text, a number's digits).
    virtual QVariant objectValue() const { return m_objectValue; }
    virtual void setObjectValue(const QVariant &value);
    virtual QString stringValue() const;
    virtual void setStringValue(const QString &string) { setObjectValue(string); }
    virtual AttributedString attributedStringValue() const;
    int intValue() const;
    double doubleValue() const;
    QString title() const { return stringValue(); }
    void setTitle(const QString &title) { setStringValue(title); }

    // What the cell stands for, for its owner (not shown).
    virtual QVariant representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const QVariant &object) { m_representedObject = object; }

    virtual qint64 tag() const { return m_tag; }
    virtual void setTag(qint64 tag) { m_tag = tag; }

    virtual int state() const { return m_state; }
    // Outside the known states: on; mixed without allowsMixedState: on.
    virtual void setState(int state);
    bool allowsMixedState() const { return m_allowsMixedState; }
    void setAllowsMixedState(bool allows) { m_allowsMixedState = allows; }
    // The state a click moves to: off -> on -> (mixed ->) off.
    int nextState() const;

    virtual bool isEditable() const { return m_editable; }
    virtual void setEditable(bool editable) { m_editable = editable; }
    bool isSelectable() const { return m_selectable || m_editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    virtual TextAlignment alignment() const { return m_alignment; }
    virtual void setAlignment(TextAlignment alignment) { m_alignment = alignment; }
    virtual QFont font() const { return m_font; }
    virtual void setFont(const QFont &font) { m_font = font; }
    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    // The view the cell was last drawn in or tracked in (not retained).
    QWidget *controlView() const;
    void setControlView(QWidget *view);

    // The menu a context click on the cell shows (not owned).
    QMenu *menu() const;
    void setMenu(QMenu *menu);

    // Geometry.
    // The natural size: the text's one-line size or the image's size, with the margins.
    virtual QSizeF cellSize() const;
    // The natural size fitted to a width: a text cell wraps its text to it.
    virtual QSizeF cellSizeForBounds(QRectF bounds) const;
    virtual QRectF drawingRectForBounds(QRectF bounds) const;
    virtual QRectF imageRectForBounds(QRectF bounds) const;
    virtual QRectF titleRectForBounds(QRectF bounds) const;

    // Drawing: the frame (nothing of its own here), then the interior.
    virtual void drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view);
    virtual void drawInteriorWithFrameInView(QPainter *painter, QRectF frame, QWidget *view);

    // Mouse tracking after a press (event) in rect of view, with events from
    // MouseTrackingSource::current(). The cell is highlighted while the
    // mouse is inside. With untilMouseUp false, leaving rect ends tracking
    // with false; otherwise tracking runs until the release. The answer is
    // true when the mouse went up inside rect.
    virtual bool trackMouseInRectOfViewUntilMouseUp(const Event &event, QRectF rect, QWidget *view,
                                                    bool untilMouseUp);
    virtual bool startTrackingAtInView(QPointF point, QWidget *view);
    virtual bool continueTrackingAtInView(QPointF lastPoint, QPointF point, QWidget *view);
    virtual void stopTrackingAtInViewMouseIsUp(QPointF lastPoint, QPointF point, QWidget *view, bool mouseIsUp);

    // The menu for a context click (event) in rect of view; menu() by default.
    virtual QMenu *menuForEventInRectOfView(const Event &event, QRectF rect, QWidget *view);

protected:
    ~Cell() override;
    Cell(const Cell &other);

    // Margins of text cells around the text (points).
    static constexpr double TextHorizontalMargin = 2;
    static constexpr double TextVerticalMargin = 1;

private:
    Cell &operator=(const Cell &) = delete;

    CellType m_type = TextCellType;
    QVariant m_objectValue;
    QVariant m_representedObject;
    qint64 m_tag = 0;
    int m_state = OffState;
    TextAlignment m_alignment = NaturalTextAlignment;
    QFont m_font;
    QImage m_image;
    QPointer<QObject> m_controlView; // a QWidget
    QPointer<QObject> m_menu; // a QMenu
    bool m_allowsMixedState = false;
    bool m_editable = false;
    bool m_selectable = false;
    bool m_enabled = true;
    bool m_highlighted = false;
};

} // namespace platform
