/*
 * Measures and draws an attachment inside text, either as a rounded tag with handle, icon, name
 * and button or as plain or link-like text. The layout manager asks for the cell's frame first;
 * that call also takes over the text attributes at the cell's position, which the later measuring
 * and drawing use. Drawing a tag starts with its background, because that step sets the selection
 * and window flags the other parts read. The frame's width and the rectangles for name, handle and
 * button use the same margins and must change together. When the attachment changes, the cached
 * title is dropped and the layout manager is asked to measure again.
 */
#include "Attachments/CVAttachmentCell.h"

#include "Attachments/CVAttachmentCellLayoutManager.h"
#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentCellViewServices.h"
#include "Extensions/Views/DrawingUtilities.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"
#include "Varn/AppKit/VAImage.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using platform::Range;

namespace {

// Created on first use, so a class can be registered during static initialization, whatever the
// order in which source files are initialized.
QHash<QString, CVAttachmentCell::Factory> &cellClasses()
{
    static QHash<QString, CVAttachmentCell::Factory> classes;
    return classes;
}

platform::Ref<CVAttachmentCell> makeBaseCell(CVTextAttachment *attachment)
{
    return platform::make<CVAttachmentCell>(attachment);
}

const QColor ControlLightHighlightColor(255, 255, 255);
const QColor ControlDarkShadowColor(64, 64, 64);
const QColor AlternateSelectedControlColor = QColor::fromRgbF(0.22f, 0.46f, 0.84f);
const QColor LinkColor(0, 0, 255);

// A right-pointing arrow cut out of a disc, drawn at twice the resolution.
QImage makeActivationImage(double white)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    // Twenty pixels at ratio 2 make 10 by 10 points, the size of the button. The ratio is set
    // before the painter starts, so the shapes below are given in points.
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(QPointF(5, 5), 5, 5);
    QPainterPath cut;
    // Unflipped rectangles of the arrow, turned into top-down ones.
    const QRectF pieces[] = {{2, 4, 3, 2}, {5, 2, 1, 6}, {6, 3, 1, 4}, {7, 4, 1, 2}};
    // Turns a bottom-up y into a top-down one: the piece at y 3 with height 4 starts at 10 - 3 - 4
    // = 3.
    for (const QRectF &piece : pieces)
        cut.addRect(QRectF(piece.x(), 10 - piece.y() - piece.height(), piece.width(), piece.height()));
    painter.fillPath(disc.subtracted(cut), QColor::fromRgbF(white, white, white, 1.0));
    return image;
}

// Moves each channel part of the way and keeps the alpha of the first color. A red of 0.22 moved
// 0.15 toward white becomes 0.22 + 0.78 * 0.15 = 0.337.
QColor blended(const QColor &color, const QColor &toward, double fraction)
{
    const QColor c = color.toRgb(), t = toward.toRgb();
    return QColor::fromRgbF(c.redF() + (t.redF() - c.redF()) * fraction, c.greenF() + (t.greenF() - c.greenF()) * fraction,
                            c.blueF() + (t.blueF() - c.blueF()) * fraction, c.alphaF());
}

// A one-line text system over an attributed string: container of 1e9 points, no padding.
struct TitleLayout {
    platform::Ref<platform::TextStorage> storage;
    platform::Ref<platform::LayoutManager> layoutManager;
    platform::Ref<platform::TextContainer> container;

    explicit TitleLayout(const platform::AttributedString &string)
    {
        storage = platform::make<platform::TextStorage>(string);
        layoutManager = platform::make<platform::LayoutManager>();
        container = platform::make<platform::TextContainer>(QSizeF(1e9, 1e9));
        container->setLineFragmentPadding(0);
        layoutManager->addTextContainer(container);
        layoutManager->setTextStorage(storage.get());
    }
    // Detaches the layout manager before the members are released, as _releaseTitleTextSystem does
    // for the cached system.
    ~TitleLayout() { layoutManager->setTextStorage(nullptr); }
    TitleLayout(const TitleLayout &) = delete;
    TitleLayout &operator=(const TitleLayout &) = delete;

    void draw(QPainter *painter, QPointF origin)
    {
        const Range glyphs(0, layoutManager->numberOfGlyphs());
        // The background goes first, so that it lies under the glyphs.
        layoutManager->drawBackgroundForGlyphRangeAtPoint(glyphs, origin, painter);
        layoutManager->drawGlyphsForGlyphRangeAtPoint(glyphs, origin, painter);
    }
};

} // namespace

// ---- Class-wide state

void CVAttachmentCell::registerCellClass(const QString &name, Factory factory)
{
    // A null factory removes the class; cells asked for under that name are then base cells.
    if (factory)
        cellClasses().insert(name, factory);
    else
        cellClasses().remove(name);
}

platform::Ref<CVAttachmentCell> CVAttachmentCell::createCellOfClass(const QString &name, CVTextAttachment *attachment)
{
    Factory factory = cellClasses().value(name);
    // An unknown class name is no error: the attachment is still shown, as a plain tag.
    if (!factory)
        factory = &makeBaseCell;
    return factory(attachment);
}

void CVAttachmentCell::registerBaseCellClass()
{
    registerCellClass(QStringLiteral("CVAttachmentCell"), &makeBaseCell);
}

const QImage &CVAttachmentCell::activationImage(int which)
{
    // Built once and shared by the cells: two greys and white. Other indexes are clamped to the
    // nearest one.
    static const QImage images[3] = {makeActivationImage(0.46), makeActivationImage(0.4), makeActivationImage(1.0)};
    return images[std::clamp(which, 0, 2)];
}

QSizeF CVAttachmentCell::_activateButtonSize()
{
    return QSizeF(10, 10);
}

VAImage *CVAttachmentCell::handleImage(bool expanded, bool highlighted)
{
    // Looked up once, with the row for expanded and the column for highlighted. An entry can be
    // null when the picture is missing, which the callers check.
    static VAImage *images[2][2] = {
        {VAImage::imageNamedInBundle(QStringLiteral("Collapsed")),
         VAImage::imageNamedInBundle(QStringLiteral("Collapsed-Highlighted"))},
        {VAImage::imageNamedInBundle(QStringLiteral("Expanded")),
         VAImage::imageNamedInBundle(QStringLiteral("Expanded-Highlighted"))},
    };
    return images[expanded ? 1 : 0][highlighted ? 1 : 0];
}

namespace {
QSizeF handleSize()
{
    // The expanded picture stands for both states, so the layout stays the same when a cell opens
    // or closes. Without it, 9 by 9 points are kept free.
    VAImage *image = CVAttachmentCell::handleImage(true, false);
    return image ? image->size() : QSizeF(9, 9);
}
} // namespace

double CVAttachmentCell::minimumInteriorHeight()
{
    // The least height an icon is fitted to, even when the name is set in a very small font.
    return std::max({16.0, handleSize().height(), _activateButtonSize().height()});
}

// Gives the top and bottom colors of the gradient. The numbers are those of
// backgroundFillFunction: 2 is the selection color, 1 the darker grey, and the rest the light one.
std::pair<QColor, QColor> CVAttachmentCell::backgroundShading(int function)
{
    switch (function) {
    case 1:
        return {QColor::fromRgbF(0.9255, 0.9255, 0.9255, 1), QColor::fromRgbF(0.785, 0.785, 0.785, 1)};
    case 2:
        return {blended(AlternateSelectedControlColor, Qt::white, 0.15),
                blended(AlternateSelectedControlColor, Qt::black, 0.15)};
    default:
        return {QColor::fromRgbF(1, 1, 1, 1), QColor::fromRgbF(0.855, 0.855, 0.855, 1)};
    }
}

// ---- Life

CVAttachmentCell::CVAttachmentCell(CVTextAttachment *attachment)
    : m_characterIndex(Range::NotFound), m_attachment(attachment)
{
    // During construction this calls the version of this class, even for a derived cell. A
    // subclass that must react to its attachment from the start has to do so in its own
    // constructor.
    attachmentChanged();
}

CVAttachmentCell::~CVAttachmentCell()
{
    if (m_fieldEditor) {
        // The delegate and the connections are cut before the delete, so that closing the editor
        // does not call back into a cell that is being destroyed.
        m_fieldEditor->setDelegate(nullptr);
        QObject::disconnect(m_fieldEditor, nullptr, nullptr, nullptr);
        delete m_fieldEditor.data();
    }
    _releaseTitleTextSystem();
}

QString CVAttachmentCell::descriptionWithLocaleIndent() const
{
    return QStringLiteral("<%1:0x%2 '%3'>")
        .arg(QStringLiteral("CVAttachmentCell"), QString::number(quintptr(this), 16).rightJustified(8, QLatin1Char('0')),
             m_attachment ? m_attachment->name() : QString());
}

int CVAttachmentCell::attachmentCellStyleForLayoutManager(platform::LayoutManager *layoutManager)
{
    // The style belongs to the layout manager, so the same attachment can be a tag in one view and
    // a link in another. A layout manager without this interface, or none at all, gives a tag.
    if (auto *services = dynamic_cast<CVAttachmentCellLayoutManager *>(layoutManager))
        return services->attachmentCellStyleForCell(m_attachment ? m_attachment->attachmentCell() : nullptr);
    return CVAttachmentCellStyleTag;
}

bool CVAttachmentCell::isNameEditable()
{
    // A cell that is not on display has no layout manager and cannot be edited; neither can one
    // shown as text or as a link.
    return m_containingLayoutManager
           && attachmentCellStyleForLayoutManager(m_containingLayoutManager) == CVAttachmentCellStyleTag;
}

void CVAttachmentCell::attachmentChanged()
{
    if (m_fieldEditor && !isNameEditable()) {
        // Taking the focus away ends the edit, keeping what was typed.
        if (QWidget *holder = m_fieldEditor->parentWidget())
            holder->setFocus(Qt::OtherFocusReason);
        // Moving the focus may already have ended the edit and removed the editor, hence the
        // second test.
        if (m_fieldEditor)
            stopEditing(m_fieldEditor);
    }
    // The name may have changed, so the cached title must go before the layout manager measures
    // again.
    _releaseTitleTextSystem();
    if (auto *services = dynamic_cast<CVAttachmentCellLayoutManager *>(m_containingLayoutManager)) {
        // Measuring again also redraws: the layout manager's delegate hears of the invalidation.
        services->attachmentCellChangedCharacterIndex(m_attachment ? m_attachment->attachmentCell() : nullptr,
                                                      m_characterIndex);
    }
}

void CVAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(
    platform::LayoutManager *layoutManager, QRectF rect, QObject *view, platform::TextContainer *,
    qsizetype characterIndex)
{
    // The layout manager and index are remembered for attachmentChanged, which needs both to ask
    // for a new measurement of this cell.
    m_containingLayoutManager = layoutManager;
    m_characterIndex = characterIndex;
    // An open editor is not part of the text and has to be moved whenever the layout moves the
    // cell.
    if (m_fieldEditor)
        _placeFieldEditorInViewFrame(qobject_cast<QWidget *>(view),
                                     fieldEditorFrameForTextFrame(_textRectForCellFrame(rect)));
}

void CVAttachmentCell::layoutManagerWillStopDisplayingCell(platform::LayoutManager *)
{
    // Forgets the layout manager, whose plain pointer could outlive it. From here on,
    // attachmentChanged requests no measurement and the name is not editable.
    m_characterIndex = Range::NotFound;
    m_containingLayoutManager = nullptr;
}

// ---- Measuring

QString CVAttachmentCell::displayTitleForCellStyle(int)
{
    return m_attachment ? m_attachment->name() : QString();
}

platform::AttributedString CVAttachmentCell::_attributedStringForString(const QString &string) const
{
    // Uses the attributes of the last cellFrameForTextContainer... call; before the first one they
    // are empty.
    return platform::AttributedString(string, m_attributes);
}

QSizeF CVAttachmentCell::_sizeForString(const QString &string)
{
    // An empty name is measured as a blank, so it still has the height of a line.
    TitleLayout layout(_attributedStringForString(string.isEmpty() ? QStringLiteral(" ") : string));
    const QRectF used = layout.layoutManager->usedRectForTextContainer(layout.container.get());
    // Rounded up, so the name is not cut by a fraction, and at least 8 wide: 23.2 gives 24, while
    // 4 gives 8.
    return QSizeF(std::max(8.0, std::ceil(used.width())), std::ceil(used.height()));
}

// The tallest part decides, plus 2 points above and 2 below. A name 15 high beside an icon 16 high
// gives 16 + 4 = 20; an icon lower than 16 counts as 16.
double CVAttachmentCell::_cellTitleHeight(double titleHeight)
{
    double height = titleHeight;
    if (canExpand())
        height = std::max(height, handleSize().height());
    if (canActivate())
        height = std::max(height, _activateButtonSize().height());
    if (!m_thumbnail.isNull())
        height = std::max(height, std::max(m_thumbnailSize.height(), 16.0));
    return height + 4;
}

void CVAttachmentCell::_makeTitleTextSystem(const QString &title)
{
    // The cache is keyed by the title alone. Code that changes m_attributes must therefore release
    // it, as the frame calculation does.
    if (m_textStorage && m_titleOfTextSystem == title)
        return;
    _releaseTitleTextSystem();
    m_textStorage = platform::make<platform::TextStorage>(_attributedStringForString(title));
    m_layoutManager = platform::make<platform::LayoutManager>();
    m_textContainer = platform::make<platform::TextContainer>(QSizeF(1e9, 1e9));
    m_textContainer->setLineFragmentPadding(0);
    m_layoutManager->addTextContainer(m_textContainer);
    m_layoutManager->setTextStorage(m_textStorage.get());
    m_titleOfTextSystem = title;
}

void CVAttachmentCell::_releaseTitleTextSystem()
{
    // The link to the storage is cut before the two are dropped.
    if (m_layoutManager)
        m_layoutManager->setTextStorage(nullptr);
    m_layoutManager = {};
    m_textContainer = {};
    m_textStorage = {};
    m_titleOfTextSystem.clear();
}

double CVAttachmentCell::_baselineAdjustmentWithLayoutManager(platform::LayoutManager *layoutManager)
{
    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    const QString title = displayTitleForCellStyle(style);
    // With no glyphs there is no baseline to ask for; the glyph lookup below needs at least one.
    if (title.isEmpty())
        return 0;
    _makeTitleTextSystem(title);
    // The baseline's height above the bottom of the name as measured (its
    // height rounded up), so that the name's baseline is the line's.
    const double height = std::ceil(m_layoutManager->usedRectForTextContainer(m_textContainer.get()).height());
    // For a name 15 high with its baseline 12 below the top, this is 3. The adjustment is then 8
    // for a tag and 6 otherwise, so a tag's frame starts at 2 - 8 = -6.
    const double baselineOffset = height - m_layoutManager->locationForGlyphAtIndex(0).y();
    return baselineOffset + (style == CVAttachmentCellStyleTag ? 5 : 3);
}

QRectF CVAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    platform::TextContainer *textContainer, QRectF, QPointF, qsizetype characterIndex)
{
    platform::LayoutManager *layoutManager = textContainer ? textContainer->layoutManager() : nullptr;
    platform::TextStorage *storage = layoutManager ? layoutManager->textStorage() : nullptr;
    platform::AttributeDictionary attributes;
    // The index is checked against the storage, so a missing or shorter text gives empty
    // attributes.
    if (storage && characterIndex >= 0 && characterIndex < storage->length())
        attributes = storage->attributesAtIndex(characterIndex);
    // The name keeps the font and color of the attachment's character. Its attachment mark,
    // paragraph style and background do not apply to a name set on one line inside the tag.
    attributes = attributes.without(platform::AttachmentAttributeName)
                     .without(platform::ParagraphStyleAttributeName)
                     .without(platform::BackgroundColorAttributeName);
    // Compared first, so that the cached title survives repeated measuring with the same
    // attributes.
    if (attributes != m_attributes) {
        m_attributes = attributes;
        _releaseTitleTextSystem();
    }
    m_highlightAttributes = m_attributes.withValue(platform::ForegroundColorAttributeName, ControlLightHighlightColor);

    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    const QSizeF size = _sizeForString(displayTitleForCellStyle(style));
    const double adjustment = _baselineAdjustmentWithLayoutManager(layoutManager);
    if (style == CVAttachmentCellStyleTag) {
        // For a name 40 wide, an icon 16 wide, a button and no handle: 2 + 5 + 44, then 20, 14 and
        // 2, which makes 87. _textRectForCellFrame takes the same amounts off again to get back to
        // 40.
        double width = 2 + (canExpand() ? handleSize().width() : 5) + (size.width() + 4);
        if (!m_thumbnail.isNull())
            width += m_thumbnailSize.width() + 4;
        if (canActivate())
            width += _activateButtonSize().width() + 4;
        width += 2;
        return QRectF(0, 2 - adjustment, width, _cellTitleHeight(size.height()));
    }
    // The other styles have neither frame nor icon, so the cell is just as large as its text.
    return QRectF(0, (style == CVAttachmentCellStyleLink ? 2 : 3) - adjustment, size.width(), size.height());
}

QRectF CVAttachmentCell::_textRectForCellFrame(QRectF frame)
{
    const double left = frame.x() + 2 + (canExpand() ? handleSize().width() : 5)
                        + (m_thumbnail.isNull() ? 0 : m_thumbnailSize.width() + 4);
    // In the example of 87 the text starts at 27, and 87 - 27 - 6 - 14 leaves 40, the width of the
    // name.
    double width = frame.x() + frame.width() - left - 6;
    if (canActivate())
        width -= _activateButtonSize().width() + 4;
    // A frame narrower than its parts still yields a usable rectangle for the text and the editor.
    width = std::max(width, 8.0);
    const QString title = displayTitleForCellStyle(
        m_containingLayoutManager ? attachmentCellStyleForLayoutManager(m_containingLayoutManager) : CVAttachmentCellStyleTag);
    // Never lower than the button, so that the button can be centred on it.
    const double height = std::max(_sizeForString(title).height(), _activateButtonSize().height());
    return QRectF(left, frame.y() + 2, width, height);
}

QPointF CVAttachmentCell::_trianglePointForCellFrame(QRectF frame)
{
    const QRectF text = _textRectForCellFrame(frame);
    // Centred on the text: a handle 9 high beside text 15 high starts 3 lower. Rounding up keeps
    // the offset whole.
    return QPointF(frame.x() + 3, text.y() + std::ceil((text.height() - handleSize().height()) / 2));
}

QPointF CVAttachmentCell::_activatePointForCellFrame(QRectF frame)
{
    const QRectF text = _textRectForCellFrame(frame);
    const QSizeF button = _activateButtonSize();
    // The button's right edge stays 4 points inside the frame, matching the room reserved for it
    // in the width.
    return QPointF(frame.x() + frame.width() - (button.width() + 4),
                   text.y() + std::ceil((text.height() - button.height()) / 2));
}

// ---- Icon

void CVAttachmentCell::setThumbnailFromOriginalImage(const QImage &image)
{
    // The plain form leaves the badge for linked files enabled.
    setThumbnailFromOriginalImageDisableAliasBadge(image, false);
}

void CVAttachmentCell::setThumbnailFromOriginalImageDisableAliasBadge(const QImage &image, bool disableAliasBadge)
{
    // A null image removes the icon, and the next measurement gives its room back.
    if (image.isNull()) {
        m_thumbnail = QImage();
        m_thumbnailSize = QSizeF();
        return;
    }
    // Sizes are in points, so a picture made for a dense screen does not count as larger.
    const QSizeF original = image.deviceIndependentSize();
    const int style =
        m_containingLayoutManager ? attachmentCellStyleForLayoutManager(m_containingLayoutManager) : CVAttachmentCellStyleTag;
    // The icon is fitted to the height of the name but to no less than the minimum, so it follows
    // the font of the text.
    const double d = std::max(minimumInteriorHeight(), _sizeForString(displayTitleForCellStyle(style)).height());
    const double iw = original.width(), ih = original.height();
    if (iw < 1 || ih < 1 || d < 1)
        return;
    // Fits the height first, then limits the width to twice that height, and never enlarges. At 16
    // points, 64 by 64 becomes 16 by 16, while 256 by 64 would be 64 wide and is reduced to 32 by
    // 8.
    double f = d / ih;
    if (f * iw > 2 * d)
        f = 2 * d / iw;
    f = std::min(f, 1.0);
    // Rounded down to whole points but kept at 1 or more, so a very flat picture does not vanish.
    const QSizeF size(std::max(1.0, std::floor(f * iw)), std::max(1.0, std::floor(f * ih)));
    setThumbnailFromOriginalImageDisableAliasBadgeSize(image, disableAliasBadge, size);
}

void CVAttachmentCell::setThumbnailFromOriginalImageDisableAliasBadgeSize(const QImage &image, bool disableAliasBadge,
                                                                        QSizeF size)
{
    m_flags.disableAliasBadge = disableAliasBadge;
    if (image.isNull() || size.isEmpty()) {
        m_thumbnail = QImage();
        m_thumbnailSize = QSizeF();
        return;
    }
    // Kept at twice the size so that it stays sharp on HiDPI screens.
    m_thumbnail = image.scaled((size * 2).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_thumbnail.setDevicePixelRatio(2);
    m_thumbnailSize = size;
}

// ---- Drawing

int CVAttachmentCell::backgroundFillFunction() const
{
    // In an active view, editing or selection gives the selection color and hovering the darker
    // grey. Elsewhere a selected cell gets that grey, and hovering changes nothing.
    if (m_flags.cellInMainWindow) {
        if (m_flags.isEditing || m_flags.cellIsSelected)
            return 2;
        return m_flags.isHovering ? 1 : 0;
    }
    return m_flags.cellIsSelected ? 1 : 0;
}

platform::TextView *CVAttachmentCell::selectingTextView(QObject *view) const
{
    // Null for any other kind of view, in which case the cell counts as not selected.
    return dynamic_cast<platform::TextView *>(view);
}

void CVAttachmentCell::drawBackgroundInRectTopHeightOfViewTextContainerCharacterIndex(
    QPainter *painter, QRectF frame, double topHeight, QObject *view, platform::TextContainer *textContainer,
    qsizetype characterIndex)
{
    auto *widget = qobject_cast<QWidget *>(view);
    // These flags stay on the cell and are set anew on each drawing, since several views may draw
    // the same cell with different selections.
    m_flags.cellInMainWindow = widget && ext::shouldDrawAsFirstResponder(widget);
    platform::TextView *textView = selectingTextView(view);
    m_flags.cellIsSelected = textView && textView->selectedRange().contains(characterIndex);
    m_flags.drawHighlighted = m_flags.cellIsSelected;

    // Only for what it does to the attribute dictionaries.
    cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(textContainer, QRectF(), QPointF(),
                                                                            characterIndex);

    // The margin of 2 points leaves room for the shadow around the shape.
    const QRectF inner = frame.adjusted(2, 2, -2, -2);
    // Half the height at most, so that a low cell gets round ends and the corners do not overlap.
    const double radius = std::min(8.0, inner.height() / 2);
    const std::pair<QColor, QColor> shading = backgroundShading(backgroundFillFunction());
    const QColor top = shading.first, bottom = shading.second;

    platform::GraphicsContext context(painter);
    // The shadow is cast by a plain white shape. Restoring the state turns it off again, so the
    // gradients drawn on top cast none.
    context.saveGState();
    const CVShadowSettings shadow = CVShadowSettingsCreateWithAlpha(0, 0, 2.0, 0.75);
    CVStartShadowing(context, &shadow);
    context.beginPath();
    CVAppendRoundedRect(context, inner, radius);
    context.fillPath(Qt::white);
    context.restoreGState();

    auto shade = [&](const QRectF &rect, const QPainterPath &clip) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Intersecting keeps the clip already set by the view; replacing it could paint outside
        // the area being redrawn.
        painter->setClipPath(clip, Qt::IntersectClip);
        painter->fillRect(rect, CVLinearColorGradient(rect.topLeft(), rect.bottomLeft(), top, bottom));
        painter->restore();
    };
    if (!m_attachment || !m_attachment->isExpanded()) {
        context.beginPath();
        CVAppendRoundedRect(context, inner, radius);
        shade(inner, context.path());
        return;
    }
    // An expanded cell has a title band above its contents. The 4 taken off are the margins in
    // topHeight: with 20 and a frame 120 high, the band is 16 and the rest is 100.
    const QRectF band(inner.x(), inner.y(), inner.width(), std::max(0.0, topHeight - 4));
    const QRectF rest(inner.x(), band.bottom(), inner.width(), std::max(0.0, inner.bottom() - band.bottom()));
    context.beginPath();
    CVAppendRectWithRoundedTop(context, band, radius, true);
    shade(band, context.path());
    context.beginPath();
    CVAppendRectWithRoundedBottom(context, rest, radius, true);
    shade(rest, context.path());
    // A thin dark line separates the title band from the contents.
    painter->fillRect(QRectF(rest.x(), rest.y(), rest.width(), 1), QColor::fromRgbF(0, 0, 0, 0.25));
}

void CVAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
    QPainter *painter, QRectF frame, QObject *view, platform::TextContainer *textContainer, qsizetype characterIndex,
    platform::LayoutManager *layoutManager)
{
    if (!painter)
        return;
    // Grown outward to whole points, which keeps edges sharp: from 10.4 to 30.6 becomes from 10 to
    // 31.
    frame = QRectF(frame.toAlignedRect());
    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    const QString title = displayTitleForCellStyle(style);
    if (style != CVAttachmentCellStyleTag) {
        auto *widget = qobject_cast<QWidget *>(view);
        auto *services = dynamic_cast<CVAttachmentCellLayoutManager *>(layoutManager);
        // Outside the tag style the layout manager decides on the highlight, as there is no text
        // selection to read it from.
        m_flags.drawHighlighted = services && services->shouldDrawAttachmentHighlightedInView(
                                                  m_attachment ? m_attachment->attachmentCell() : nullptr, widget);
        QWidget *outline = widget ? ext::containingOutlineView(widget) : nullptr;
        m_flags.cellInMainWindow = outline && outline->window() && outline->window()->isActiveWindow();
        // Clears what an earlier drawing as a tag may have left; the choice of text color below
        // depends on it.
        m_flags.cellIsSelected = false;
        _drawStringWithFrameInViewAttachmentStyle(painter, title, frame, view, style);
        return;
    }

    // The height of the title row, not of the frame: an expanded cell is taller, but its icon
    // stays beside the name.
    const double titleHeight = _cellTitleHeight(_sizeForString(title).height());
    drawBackgroundInRectTopHeightOfViewTextContainerCharacterIndex(painter, frame, titleHeight, view, textContainer,
                                                                   characterIndex);
    // Read only after the background is drawn, because that call sets the flags used here.
    const bool highlighted = m_flags.cellInMainWindow && (m_flags.isEditing || m_flags.drawHighlighted);
    double x = frame.x() + 5;
    if (canExpand()) {
        const QPointF point = _trianglePointForCellFrame(frame);
        VAImage *image = handleImage(m_attachment && m_attachment->isExpanded(), highlighted);
        const QSizeF size = image ? image->size() : handleSize();
        // The handle shows only while the pointer is over the cell, but its room is always kept,
        // so nothing moves when it appears.
        if (image && m_flags.isHovering)
            image->drawFlippedInRectFromRect(painter, QRectF(point, size));
        x = point.x() + size.width();
    }
    if (!m_thumbnail.isNull()) {
        const QSizeF size = m_thumbnailSize;
        // Centres the icon in the title row: with 20 and 16, the bottom is 18 below the frame's
        // top and the icon starts at 2.
        const double bottom = frame.y() + titleHeight - std::ceil((titleHeight - size.height()) / 2);
        const QRectF target(x, bottom - size.height(), size.width(), size.height());
        painter->drawImage(target, m_thumbnail);
        if (allowAliasBadge() && m_attachment && !m_attachment->externalURL().isEmpty()) {
            if (VAImage *badge = VAImage::imageNamedInBundle(QStringLiteral("AliasBadge"))) {
                // The badge is square, sized by the icon's shorter side and set at its top left,
                // so it does not reach beyond the icon.
                const double side = std::min(size.width(), size.height());
                badge->drawFlippedInRectFromRect(painter, QRectF(target.x(), target.y(), side, side));
            }
        }
    }
    if (m_flags.isHovering && canActivate()) {
        // White on the selection color, grey on the light backgrounds.
        const QImage &image = activationImage(highlighted ? 2 : 0);
        painter->drawImage(QRectF(_activatePointForCellFrame(frame), _activateButtonSize()), image);
    }
    if (m_fieldEditor) {
        painter->save();
        painter->setPen(QPen(ControlDarkShadowColor, 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF editorFrame = fieldEditorFrameForTextFrame(_textRectForCellFrame(frame));
        // Half a point outward puts the one-point line around the editor instead of under its
        // edge.
        painter->drawRect(editorFrame.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter->restore();
        // The editor shows the name itself; drawing it here as well would show it twice.
        return;
    }
    _drawStringWithFrameInViewAttachmentStyle(painter, title, _textRectForCellFrame(frame), view, style);
}

void CVAttachmentCell::_drawStringWithFrameInViewAttachmentStyle(QPainter *painter, const QString &string,
                                                                 QRectF frame, QObject *, int style)
{
    // A tag sets drawHighlighted equal to cellIsSelected, so only the first condition can apply to
    // it, and a selected tag in an inactive view keeps its normal text color. The second condition
    // serves the other styles.
    const bool useHighlight =
        ((m_flags.isEditing || m_flags.cellIsSelected) && m_flags.cellInMainWindow)
        || (!m_flags.isEditing && !m_flags.cellIsSelected && m_flags.drawHighlighted);
    platform::AttributeDictionary attributes = useHighlight ? m_highlightAttributes : m_attributes;
    QPointF origin = frame.topLeft();
    // A link is underlined at all times but turns blue only under the pointer; until then it keeps
    // the color of the text.
    if (style == CVAttachmentCellStyleLink) {
        attributes = attributes.withValue(platform::UnderlineStyleAttributeName, 1)
                         .withValue(platform::UnderlineColorAttributeName, LinkColor);
        if (m_flags.isHovering)
            attributes = attributes.withValue(platform::ForegroundColorAttributeName, LinkColor);
        origin.ry() -= 1;
    }
    // Laid out anew for each drawing, because color and underline vary with the state. The cached
    // system holds the plain attributes and serves only for measuring the baseline.
    TitleLayout layout(platform::AttributedString(string, attributes));
    layout.draw(painter, origin);
}
