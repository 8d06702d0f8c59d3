#pragma once

#include "Interface/Outline/CVMeasureViewTarget.h"
#include "Varn/StyleView/VSStylePaletteController.h"

#include <QPointer>

#include <functional>
#include <optional>

class CVOutlineView;
class QWidget;
namespace platform {
class ParagraphStyle;
}

// The drawer's style palette. While its list has the focus and named styles
// are selected, it is the ruler's target: the ruler shows the last selected
// style's paragraph settings and applies its changes (and its alignment
// buttons) to every selected style.
class CVStylePaletteController : public VSStylePaletteController, public CVMeasureViewTarget {
    Q_OBJECT
public:
    explicit CVStylePaletteController(QObject *parent = nullptr);

    // Alignment actions: one undo step each, named as the ruler names them.
    void alignLeft() { _align(0, "Align Left"); }
    void alignRight() { _align(1, "Align Right"); }
    void alignCenter() { _align(2, "Center"); }
    void alignJustified() { _align(3, "Justify"); }

    // Ruler target answers.
    bool measureViewWillMakeTarget() const;
    std::optional<platform::ParagraphStyle> measureViewParagraphStyle() const;
    double measureViewLineHeight() const;
    QWidget *measureViewTargetCoordinateSystemView() const;
    void measureViewSetParagraphStyle(const platform::ParagraphStyle &paragraphStyle);
    void measureViewDidClearTarget() {}
    // The horizontal span the ruler shows: the main outline view's span for
    // the selected styles.
    _CVMeasureRange measureViewRange() const;

    // CVMeasureViewTarget (the ruler passes itself).
    bool measureViewWillMakeTarget(QWidget *ruler) override;
    void measureViewDidClearTarget(QWidget *) override {}
    QWidget *measureViewTargetCoordinateSystemView(QWidget *ruler) override;
    std::optional<platform::ParagraphStyle> measureViewParagraphStyle(QWidget *ruler) override;
    void measureViewSetParagraphStyleExtraMarkers(QWidget *ruler, const platform::ParagraphStyle &style,
                                                  const std::vector<double> &markers) override;
    double measureViewLineHeight(QWidget *ruler) override;
    _CVMeasureRange measureViewRange(QWidget *ruler) override;

    // The main outline view of the palette's window (the drawer sets it).
    void setOutlineView(CVOutlineView *view);

    // Rulers reading the palette read it again (the ruler layer sets it).
    static void setTargetChangedHandler(std::function<void(CVStylePaletteController *)> handler);

protected:
    void awakeFromNib() override;
    void tableViewSelectionDidChange() override;
    // Applies the style to what is selected in the main outline view (rows,
    // columns or cells): one undo step. With nothing selected there the
    // click only selects the style, as for editing it on the ruler.
    void tableViewDidClickStyle(VSNamedStyle *style) override;
    bool canChangeStyles() const override;

private:
    void _align(int alignment, const char *undoName);
    CVOutlineView *_outlineView() const;

    QPointer<QWidget> m_outlineView;
};
