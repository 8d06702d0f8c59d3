#pragma once

#include "Editing/CVLayoutManagerDelegate.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Platform/Text/AttributeDictionary.h"

class CVFormatter;
class CVLayoutManager;
class CVTextStorage;
class CVLiveTextFieldCellDelegate;
class VSStyledTextStorage;

namespace platform {
class TextContainer;
}

// The text cell of an outline row: rich texts, notes, titles, and formatted
// numbers, dates, durations and pop-up members. It has a text system of its
// own: a layout manager and a text container. A rich text is shown live
// (the layout manager hangs on the model's own text storage, and the live
// field editor edits it through this cell's container); any other value is
// formatted into a private text made in the row's base style.
class CVLiveTextFieldCell : public CVOutlineViewCellProtocol, public CVLayoutManagerDelegate {
public:
    enum VerticalAlignment { AlignTop = 0, AlignCentered = 1, AlignBottom = 2 };

    CVLiveTextFieldCell();
    explicit CVLiveTextFieldCell(const QString &text); // the text is not shown: values come by binding

    // A fresh text system, no value, no delegate, no override colours; the settings as they are.
    platform::Ref<platform::Cell> copy() const override;

    unsigned optionalMessages() const override { return BindsWithStyle | DrawsFolded | HasDelegate; }

    // Values reach the cell only by binding.
    void setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                   VSAttributeMap *attributeMap) override;
    // Only null; anything else raises the rejected-method error.
    void setRepresentedObject(const QVariant &object) override;
    void setObjectValue(const QVariant &) override {}
    QVariant objectValue() const override;
    void setFont(const QFont &) override {}
    QString stringValue() const override;
    platform::AttributedString attributedStringValue() const override;
    // The text shown: the local formatted text, else the represented rich text.
    VSStyledTextStorage *textStorage() const;
    CVTextStorage *localTextStorage() const { return m_localTextStorage.get(); }

    CVLayoutManager *layoutManager() const { return m_layoutManager.get(); }
    platform::TextContainer *textContainer() const { return m_textContainer.get(); }

    CVLiveTextFieldCellDelegate *delegate() const { return m_delegate; }
    void setDelegate(CVLiveTextFieldCellDelegate *delegate) override;

    CVFormatter *formatter() const { return m_formatter.get(); }
    void setFormatter(CVFormatter *formatter);

    int verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(int alignment) { m_verticalAlignment = alignment & 3; }
    bool shouldDrawFolded() const { return m_shouldDrawFolded; }
    void setShouldDrawFolded(bool folded) override;
    bool shouldDrawFullRangeBackgroundColor() const { return m_shouldDrawFullRangeBackgroundColor; }
    void setShouldDrawFullRangeBackgroundColor(bool draws) { m_shouldDrawFullRangeBackgroundColor = draws; }
    const platform::AttributeDictionary &overrideTextAttributes() const { return m_overrideAttributes; }
    void _setOverrideTextAttributes(const platform::AttributeDictionary &attributes);

    // Geometry.
    QRectF titleRectForBounds(QRectF bounds) const override;
    QSizeF cellSizeForBounds(QRectF bounds) const override;
    // The glyphs a folded cell shows in rect, and where its ellipsis goes
    // (ellipsisX < 0: none); the first line when everything fits on it.
    platform::Range _glyphRangeToDrawInRectDrawEllipsis(QRectF rect, double *ellipsisX = nullptr,
                                                      platform::AttributeDictionary *ellipsisAttributes = nullptr) const;
    // The width of the ellipsis in a font, measured once per font.
    static double ellipsisWidthForFont(const QFont &font);

    // Outline-cell protocol.
    void outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                       CVOutlineRowCellHost *row, bool rowSelected,
                                                                       bool highlightCell, bool isEditingCell) override;
    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *row,
                                      CVTableColumn *column) override;
    bool requiresClippingRect() const override { return true; }
    double heightForWidthYPositionInOutlineView(double width, double yPosition, CVOutlineViewCellHost *view) override;
    double heightForWidth(double width) override { return heightForWidthYPositionInOutlineView(width, 0, nullptr); }
    double heightWhenEmpty() override;
    double minimumHeightForWidth(double width) override;
    double firstLineCenterlineOffset(QRectF frame) override;
    CVParsedValue objectValueFromFieldEditor(platform::TextView *fieldEditor) override;
    // What an edit of typed text gives, as from a plain or a rich-text field editor.
    CVParsedValue objectValueFromTypedString(const QString &typed, bool richTextEditor);
    CVParsedValue objectValueFromString(const QString &string) override;
    QString stringForObjectValue(const CVObjectValue &value) override;
    int shouldTrackMouseFromPointInViewCellFrame(QPointF, QWidget *, QRectF) override { return CVCellShouldTrackMouse; }
    CVCellTrackingResult trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event, QWidget *view,
                                                                  QRectF frame, QPointF *dragOffset,
                                                                  CVTableColumn *column) override;
    platform::Ref<CVHover> createHoverForPointInRectOfView(QPointF point, QRectF frame, QWidget *view) override;
    QMenu *menuForEventInRectOfView(const platform::Event &event, QRectF rect, QWidget *view) override;
    void rowDidLayoutCellInRectColumn(CVOutlineRowCellHost *row, QRectF frame, CVTableColumn *column) override;
    void rowWillStopDisplayingCell(CVOutlineRowCellHost *row) override;
    double adjustPageBreakPositionInRectSkipTail(double proposedY, QRectF frame, bool skipTail) override;
    _CVMeasureRange measureViewRangeInViewCellFrame(QWidget *ruler, QWidget *view, QRectF frame) override;
    QVariant accessibilityAttributeValueForParameterInViewCellFrame(const QString &attribute,
                                                                    const QVariant &parameter, QWidget *view,
                                                                    QRectF frame) override;

    // Layout-manager delegate: passed to the cell's delegate where it answers.
    void layoutManagerDidInvalidateLayout(platform::LayoutManager *layoutManager) override;
    QString layoutManagerAttachmentCellClassForAttachment(CVLayoutManager *, platform::TextAttachment *) override;
    void layoutManagerAttachmentCellStoppedEditing(CVLayoutManager *, platform::TextAttachmentCell *) override;
    int layoutManagerAttachmentCellStyleForCell(CVLayoutManager *, platform::TextAttachmentCell *) override;
    bool layoutManagerDoCommandWithAttachmentCell(CVLayoutManager *, const QString &,
                                                  platform::TextAttachmentCell *) override;
    bool layoutManagerShouldDrawAttachmentHighlightedInView(CVLayoutManager *, platform::TextAttachmentCell *,
                                                            QWidget *) override;

protected:
    ~CVLiveTextFieldCell() override;
    CVLiveTextFieldCell(const CVLiveTextFieldCell &other);

private:
    void makeTextSystem();
    void clearLocalTextStorage();
    bool hasText() const;
    double baseTextHeight() const;
    double defaultLineHeight();
    void resetTextContainers();
    void layOutForWidth(double width, double height);
    QList<QRectF> firstLineFragments(int count) const;
    void applyOverrideColours();
    void drawGlyphRange(QPainter *painter, platform::Range range, QPointF origin, bool drawsBackground);

    CVObjectValue m_value;
    platform::Ref<CVTextStorage> m_localTextStorage;
    platform::Ref<CVLayoutManager> m_layoutManager;
    platform::Ref<platform::TextContainer> m_textContainer;
    CVLiveTextFieldCellDelegate *m_delegate = nullptr;
    unsigned m_delegateCapabilities = 0;
    platform::AttributeDictionary m_overrideAttributes;
    platform::Ref<CVFormatter> m_formatter;
    bool m_shouldDrawFolded = false;
    int m_verticalAlignment = AlignTop;
    bool m_shouldDrawFullRangeBackgroundColor = true;
};
