#pragma once

#include "Editing/CVCellTrackingResult.h"
#include "Interface/Ruler/CVMeasureMarker.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CVMeasureMarkerType;
class CVMeasureUnit;
class CVMeasureViewSpacingSheet;
class CVMeasureViewTarget;
class QAction;
class QComboBox;
class QMenu;
class QToolButton;

extern const QString CVMeasureViewChangedUnits;           // "CVMeasureViewChangedUnits", sender the ruler
extern const QString CVMeasureViewStylesWillPopUp;        // the Styles pull-down is about to show, sender the ruler

// The ruler over a document's text: a row of controls (styles, alignment,
// spacing, unit) and below it a measuring band with ticks in the current unit
// and the indent and tab markers of its target's paragraph style. It finds its
// target along the focus chain before each display of its window, and sends
// every edit back to it as one whole new paragraph style.
//
// The ruler works in points: widget pixels divided by the screen's points
// scale. Marker locations are in the target's coordinates.
class CVMeasureView : public QWidget {
    Q_OBJECT
public:
    explicit CVMeasureView(QWidget *parent = nullptr);
    ~CVMeasureView() override;

    const CVMeasureUnit *measurementUnit() const { return m_unit; }
    // Null means the preferred unit; always posts CVMeasureViewChangedUnits.
    void setMeasurementUnit(const CVMeasureUnit *unit);
    // The height the ruler needs, in points.
    double requiredThickness() const;
    QToolButton *stylesPullDownButton() const { return m_styles; }
    QMenu *stylesMenu() const { return m_stylesMenu; }
    QToolButton *alignmentButton(int column) const { return m_alignment[column]; }
    QToolButton *lineSpacingPullDownButton() const { return m_spacing; }
    QMenu *lineSpacingMenu() const { return m_spacingMenu; }
    QComboBox *unitsPopUpButton() const { return m_units; }

    // The object a target stands for answers a target through these, tried
    // after the object itself being one (the outline view is built in).
    using TargetResolver = std::function<CVMeasureViewTarget *(QObject *)>;
    static void addTargetResolver(TargetResolver resolver);
    // The object that answers for a responder that is no target itself (a
    // list view's controller); the target search asks it second.
    static void setResponderDelegate(QObject *responder, QObject *delegate);
    static QObject *responderDelegate(QObject *responder);
    // Every ruler attached to the target standing for `object` drops its data.
    static void targetChanged(const void *object);
    static int rulerCountForTarget(const void *object);

    CVMeasureViewTarget *target() const { return m_targetObject ? m_target : nullptr; }
    QObject *targetObject() const { return m_targetObject; }
    // `object` is what the target stands for and keys the registry.
    void setTarget(CVMeasureViewTarget *target, QObject *object);
    // Looks for the target along the focus chain of a visible window.
    void updateTarget();
    // Drops the loaded style and markers; the next display reloads them.
    void invalidateData();

    // The loaded style and markers (loading them when needed).
    std::optional<platform::ParagraphStyle> paragraphStyle();
    const CVMeasureMarkerList &markers();

    // Alignment: applied to the target; tags are text alignments.
    void alignLeft() { _align(platform::LeftTextAlignment); }
    void alignCenter() { _align(platform::CenterTextAlignment); }
    void alignJustified() { _align(platform::JustifiedTextAlignment); }
    void alignRight() { _align(platform::RightTextAlignment); }
    // Presets of the spacing pull-down: 1, 1.5, 2, 3.
    void setLineSpacingMultiple(double multiple);
    // "Other...": the spacing sheet over a working copy of the loaded style;
    // accepting it applies the copy, cancelling sends nothing.
    void openSpacingSheet();
    CVMeasureViewSpacingSheet *spacingSheet() const { return m_spacingSheet; }

    // Band geometry, in ruler points.
    QRectF bandRect();
    // The image rectangle of each placed marker, in marker-list order.
    QList<QRectF> markerRects();
    QList<QRectF> tickRects();
    QStringList labelTexts();
    // Index of the marker under a point, or -1.
    int hitMarkerIndex(QPointF point);
    double convertMarkerLocationToMarkerImageLocation(double location, const CVMeasureMarkerType *type);
    double convertMarkerImageLocationToMarkerLocation(double x, const CVMeasureMarkerType *type);
    static double clipMarkerLocation(double location, const CVMeasureMarkerType *type, double rangeLength);

    // The marker menu at a point (caller owns), null without an addable marker there.
    QMenu *menuForPoint(QPointF point);

    // Edits of one marker by its index in `markers()`, as the mouse makes them
    // (a reader's slider and actions): each reaches the target as one style.
    // The location is clipped to the measure range.
    void moveMarker(int index, double location);
    // Tabs only: another kind of tab at the same place, or no tab.
    void changeMarkerType(int index, const CVMeasureMarkerType *type);
    void deleteMarker(int index);
    // The target's measure range as the band lays it out (empty without a target).
    _CVMeasureRange targetMeasureRange();
    // The marker the keys move while the ruler has them (Up and Down choose it),
    // by its index in `markers()`; -1 without markers.
    int keyMarkerIndex();

    QSize sizeHint() const override;
    double pointScale() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Geometry;
    struct Drag;
    void _layoutControls();
    void _positionUnitsPopUpButton();
    void _updateControlsEnabled();
    void _observeWindow();
    bool _ensureDataLoaded();
    void _changedMarkers();
    void _updateGeometryCache();
    void _invalidateGeometryCache();
    void _align(platform::TextAlignment alignment);
    void _replaceMarker(int index, const CVMeasureMarkerType *type);
    void _removeMarker(int index);
    void _showMarkerIndicator(int index);
    void _hideMarkerIndicator();
    void _setKeyMarker(int index);
    double _targetToRulerX(double x) const;
    double _rulerToTargetX(double x) const;
    _CVMeasureRange _targetAxisRange() const;

    const CVMeasureUnit *m_unit = nullptr;
    QToolButton *m_styles;
    QMenu *m_stylesMenu;
    QToolButton *m_alignment[4];
    QToolButton *m_spacing;
    QMenu *m_spacingMenu;
    QComboBox *m_units;
    CVMeasureViewTarget *m_target = nullptr;
    QPointer<QObject> m_targetObject;
    std::optional<platform::ParagraphStyle> m_paragraphStyle;
    CVMeasureMarkerList m_markers;
    _CVMeasureRange m_targetMeasureRange;
    int m_selectedMarker = -1;
    // Kept by value: every edit reloads the list.
    std::optional<CVMeasureMarker> m_keyMarker;
    std::unique_ptr<Geometry> m_geometry;
    std::unique_ptr<Drag> m_drag;
    QPointer<QWidget> m_observedWindow;
    CVMeasureViewSpacingSheet *m_spacingSheet = nullptr;
    quint64 m_windowToken = 0;
};
