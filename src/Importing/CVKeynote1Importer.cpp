/*
 * Reads a Keynote 1 presentation's XML into outline rows, one top-level row per slide that yields
 * a bullet row, with the slide's notes as styled text in the note column. create finds the XML in
 * the file wrapper and performImport parses it, then walks presentation, slides and bullets. Notes
 * take a second path: a recursive walk carries font attributes in a copied state and appends text
 * to m_buffer, while paragraph styles are laid over finished runs of that buffer. startText has to
 * come before any paragraph or text, and stopText hands the buffer to the storage.
 */
#include "Importing/CVKeynote1Importer.h"

#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLString.h"
#include "Varn/Style/VSStyle.h"
#include "XML/CVAttributeState.h"
#include "XML/CVXMLFormat.h"

#include <QRegularExpression>

using platform::Ref;

namespace {

// A number at `position` (after white space); advances past it.
std::optional<double> scanNumber(const QString &text, qsizetype &position)
{
    // Matches only at the given offset, so junk before a number fails instead of being skipped.
    // For " 0.5 1" at 0 it gives 0.5 and moves position to 4; without a match position stays put.
    static const QRegularExpression number(QStringLiteral("\\s*([-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?)"));
    const QRegularExpressionMatch match =
        number.match(text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return std::nullopt;
    position = match.capturedEnd(0);
    return match.captured(1).toDouble();
}

// QColor::fromRgbF takes components from 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0.
double componentValue(double value)
{
    return qBound(0.0, value, 1.0);
}

} // namespace

std::unique_ptr<CVKeynote1Importer> CVKeynote1Importer::create(platform::FileWrapper *wrapper, CVOutline *outline)
{
    const std::optional<QByteArray> data = contentsOfEntry(wrapper, QStringLiteral("presentation.apxl"));
    if (!data) {
        platform::log(QStringLiteral("Couldn't find presentation.apxl in wrapper"));
        return nullptr;
    }
    return std::make_unique<CVKeynote1Importer>(outline, *data);
}

CVKeynote1Importer::CVKeynote1Importer(CVOutline *outline, const QByteArray &data) : m_outline(outline), m_data(data) {}

CVKeynote1Importer::~CVKeynote1Importer() = default;

bool CVKeynote1Importer::performImport()
{
    Ref<VFXMLDocument> document;
    try {
        static const Ref<VFXMLWhitespaceBehavior> behavior =
            platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
        document = platform::make<VFXMLDocument>(m_data, behavior.get());
    } catch (const platform::Exception &) {
        document = nullptr;
    }
    if (!document || !document->rootElement()) {
        platform::log(QStringLiteral("Couldn't load XML."));
        return false;
    }
    // The outline is first touched here, after the parse, so a file that does not read leaves it
    // as it was.
    m_outline->startQueuingNotifications();
    m_outline->editorState()->setIsStatusVisible(false);
    m_outline->outlineColumn()->setTitle(platform::tr("Slides & Bullets"));
    _processPresentationElement(document->rootElement());
    return true;
}

void CVKeynote1Importer::_processPresentationElement(VFXMLElement *presentation)
{
    for (VFXMLElement *slideList : presentation->childElementsNamed(QStringLiteral("slide-list")))
        for (VFXMLElement *slide : slideList->childElementsNamed(QStringLiteral("slide")))
            if (Ref<CVItem> row = _processSlideElementFromXMLTree(slide)) {
                row->setIsExpanded(true);
                m_outline->rootItem()->addChildItem(row.get());
            }
}

// Children are taken in document order, so notes count only after a bullets element has given a
// row. The first level-zero bullet stands for the slide; a slide without one returns null and adds
// no row.
Ref<CVItem> CVKeynote1Importer::_processSlideElementFromXMLTree(VFXMLElement *slide)
{
    Ref<CVItem> row;
    for (VFXMLElement *child : slide->childElements()) {
        if (child->name() == QLatin1String("bullets")) {
            const QList<Ref<CVItem>> rows = _processBulletsElementFromXMLTree(child);
            if (!rows.isEmpty())
                row = rows.first();
        } else if (child->name() == QLatin1String("notes") && row) {
            _setTextStorageFromXMLTreeItemColumn(child, row.get(), m_outline->noteColumn());
        }
    }
    return row;
}

// The stack holds the open rows from the slide's own bullet down, its last entry being the parent
// of a deeper bullet. Levels 0, 1, 1, 2 give row A with children B and C, and D under C: the
// second 1 cuts the stack back to A first. A jump from 0 to 3 joins the level 0 row.
QList<Ref<CVItem>> CVKeynote1Importer::_processBulletsElementFromXMLTree(VFXMLElement *bullets)
{
    QList<Ref<CVItem>> levelZero;
    std::vector<Ref<CVItem>> stack;
    for (VFXMLElement *bullet : bullets->childElementsNamed(QStringLiteral("bullet"))) {
        Ref<CVItem> row = _processBulletElementFromXMLTree(bullet);
        // A negative level counts as the slide's own.
        const qint64 level = qMax<qint64>(0, bullet->integerValueForAttribute(QStringLiteral("level")));
        // Only a level below the size resizes, so the stack just shrinks here and a huge level in
        // the file allocates nothing.
        if (level < qint64(stack.size()))
            stack.resize(size_t(level));
        if (level == 0) {
            levelZero.append(row);
        } else if (!stack.empty()) {
            stack.back()->addChildItem(row.get());
            stack.back()->setIsExpanded(true);
        }
        stack.push_back(row);
    }
    return levelZero;
}

Ref<CVItem> CVKeynote1Importer::_processBulletElementFromXMLTree(VFXMLElement *bullet)
{
    Ref<CVItem> row = m_outline->newItem();
    for (VFXMLElement *content : bullet->childElementsNamed(QStringLiteral("content")))
        row->setStringForColumn(CVCharacterDataFromXMLTree(VFXMLNode(content)), m_outline->outlineColumn());
    return row;
}

// The storage is borrowed: the caller's reference has to outlive the matching stopText. An old
// paragraph style is dropped unapplied, as its run offsets belonged to the earlier buffer.
void CVKeynote1Importer::startText(CVTextStorage *text)
{
    m_text = text;
    m_buffer = platform::MutableAttributedString();
    m_runStart = 0;
    m_paragraphStyle.reset();
}

// Closing the paragraph first puts the last run's style into the buffer before the storage
// receives it.
void CVKeynote1Importer::stopText()
{
    stopParagraph();
    if (m_text)
        m_text->setAttributedString(m_buffer);
    m_text = nullptr;
    m_buffer = platform::MutableAttributedString();
}

// Opening a paragraph closes the one before, so runs do not overlap; an empty style leaves no
// paragraph open.
void CVKeynote1Importer::startParagraphWithStyle(const std::optional<platform::ParagraphStyle> &style)
{
    stopParagraph();
    m_paragraphStyle = style;
}

// Styles the text from m_runStart to the buffer's end, then starts the next run there. With "ab",
// a div holding "cde" and then "f", the runs are 0 to 2, 2 to 5 and 5 to 6, ends excluded. An
// empty run gets no attribute.
void CVKeynote1Importer::stopParagraph()
{
    if (!m_paragraphStyle)
        return;
    const qsizetype end = m_buffer.length();
    if (end > m_runStart)
        m_buffer.addAttributeValueRange(platform::ParagraphStyleAttributeName, QVariant::fromValue(*m_paragraphStyle),
                                        platform::Range(m_runStart, end - m_runStart));
    m_runStart = end;
    m_paragraphStyle.reset();
}

void CVKeynote1Importer::_setTextStorageFromXMLTreeItemColumn(VFXMLElement *notes, CVItem *item, CVColumn *column)
{
    if (!column)
        return;
    const Ref<VSStyle> style = item->createStyleForValueInColumn(column);
    const Ref<CVTextStorage> text = platform::make<CVTextStorage>(QString(), style.get(), nullptr);
    startText(text.get());
    // This has to follow startText, which clears the style. It gives notes outside a div a
    // paragraph style, and a div a style to return to.
    startParagraphWithStyle(platform::ParagraphStyle::defaultParagraphStyle());
    const Ref<CVAttributeState> state = CVAttributeState::createWithDefaultTextAttributes();
    // The notes element's own font attributes go in here, because the walk below applies them only
    // for span and div.
    applyFontAttributesForElementToState(notes, state.get());
    _appendRichTextFromXMLTreeState(VFXMLNode(notes), state.get(), 0);
    stopText();
    item->setValueForColumn(text, column);
}

void CVKeynote1Importer::_appendRichTextFromXMLTreeState(const VFXMLNode &node, CVAttributeState *state, int depth)
{
    QString string;
    if (node.isElement()) {
        VFXMLElement *element = node.element();
        // From this depth on, an element's own formatting is ignored and its text is added under
        // the state in force; no further state copies are made.
        if (depth >= MaximumRichTextDepth) {
            for (const VFXMLNode &child : element->children())
                _appendRichTextFromXMLTreeState(child, state, depth);
            return;
        }
        // Changes go to a copy, so they end with the element and its following siblings see the
        // parent's attributes.
        const Ref<CVAttributeState> copy = state->copy();
        const bool isDiv = element->name() == QLatin1String("div");
        // Taken by value before the div opens, since closing the outer paragraph resets
        // m_paragraphStyle.
        const std::optional<platform::ParagraphStyle> remembered = m_paragraphStyle;
        if (element->name() == QLatin1String("span")) {
            applyFontAttributesForElementToState(element, copy.get());
        } else if (isDiv) {
            startParagraphWithStyle(paragraphStyleFromElement(element));
            applyFontAttributesForElementToState(element, copy.get());
        }
        for (const VFXMLNode &child : element->children())
            _appendRichTextFromXMLTreeState(child, copy.get(), depth + 1);
        // Text after the div continues in the outer paragraph's style, as a new run.
        if (isDiv)
            startParagraphWithStyle(remembered);
        return;
    }
    if (node.isString())
        string = node.string();
    else if (node.isXMLString())
        string = node.xmlString()->unquotedString();
    if (!string.isEmpty())
        m_buffer.appendAttributedString(platform::AttributedString(string, state->textAttributes()));
}

// Touches only what the element's attributes name; the rest keeps what the state inherited.
// Underline is on for exactly "true" and off for another value, so an inner span can cancel it.
void CVKeynote1Importer::applyFontAttributesForElementToState(const VFXMLElement *element, CVAttributeState *state)
{
    if (element->hasAttributeNamed(QStringLiteral("font-underline")))
        state->setIsUnderlined(element->attributeNamed(QStringLiteral("font-underline")) == QLatin1String("true"));
    if (element->hasAttributeNamed(QStringLiteral("font-color"))) {
        // A colour that does not scan leaves the one in force.
        const QColor color = colorFromString(element->attributeNamed(QStringLiteral("font-color")));
        if (color.isValid())
            state->setTextColor(color);
    }
    if (element->hasAttributeNamed(QStringLiteral("font-name")))
        state->setFontName(element->attributeNamed(QStringLiteral("font-name")));
    if (element->hasAttributeNamed(QStringLiteral("font-size"))) {
        // Zero, negative, over 4096 and not-a-number sizes fail the test below and keep the
        // inherited size.
        const double size = element->realValueForAttributeDefaultValue(QStringLiteral("font-size"), state->pointSize());
        if (size > 0 && size <= 4096)
            state->setPointSize(float(size));
    }
    // Bounded in 64 bits before the cast, so a huge level becomes 64 and not a wrapped int.
    if (element->hasAttributeNamed(QStringLiteral("font-superscript")))
        state->setSuperOrSubscriptLevel(
            int(qBound<qint64>(qint64(-64), element->integerValueForAttribute(QStringLiteral("font-superscript")), qint64(64))));
    if (element->hasAttributeNamed(QStringLiteral("font-kerning")))
        state->setKern(element->realValueForAttributeDefaultValue(QStringLiteral("font-kerning"), 0));
    if (element->hasAttributeNamed(QStringLiteral("font-ligatures")))
        state->setLigatures(ligatureAttributeValueFromString(element->attributeNamed(QStringLiteral("font-ligatures"))));
}

// Starts from the default style and not from the enclosing div's, so nested divs inherit no
// indents or spacing; an attribute that is absent keeps the default.
platform::ParagraphStyle CVKeynote1Importer::paragraphStyleFromElement(const VFXMLElement *element)
{
    platform::ParagraphStyle style = platform::ParagraphStyle::defaultParagraphStyle();
    auto real = [element](const char *name, auto setter) {
        const QString key = QString::fromLatin1(name);
        if (element->hasAttributeNamed(key))
            setter(element->realValueForAttributeDefaultValue(key, 0));
    };
    real("paragraph-line-spacing", [&style](double v) { style.setLineSpacing(v); });
    real("paragraph-spacing", [&style](double v) { style.setParagraphSpacing(v); });
    real("paragraph-head-indent", [&style](double v) { style.setHeadIndent(v); });
    real("paragraph-tail-indent", [&style](double v) { style.setTailIndent(v); });
    real("paragraph-first-line-indent", [&style](double v) { style.setFirstLineHeadIndent(v); });
    real("paragraph-line-min-height", [&style](double v) { style.setMinimumLineHeight(v); });
    real("paragraph-line-max-height", [&style](double v) { style.setMaximumLineHeight(v); });
    if (element->hasAttributeNamed(QStringLiteral("tab-stops")))
        addTabStopsFromStringToParagraphStyle(element->attributeNamed(QStringLiteral("tab-stops")), style);
    if (element->hasAttributeNamed(QStringLiteral("paragraph-alignment")))
        style.setAlignment(textAlignmentFromString(element->attributeNamed(QStringLiteral("paragraph-alignment"))));
    if (element->hasAttributeNamed(QStringLiteral("paragraph-line-break")))
        style.setLineBreakMode(lineBreakModeFromString(element->attributeNamed(QStringLiteral("paragraph-line-break"))));
    return style;
}

// Reads pairs of type letters and a whole number: "L 72 R144" gives a left tab at 72 and a right
// tab at 144. Reading ends at the first thing that does not fit, as at ".5" in "L72.5", and the
// tabs found so far are kept.
void CVKeynote1Importer::addTabStopsFromStringToParagraphStyle(const QString &string, platform::ParagraphStyle &style)
{
    QList<platform::TextTab> tabs;
    qsizetype position = 0;
    const qsizetype length = string.size();
    // A tab list is short; a longer one is cut rather than read for ever.
    constexpr int MaximumTabStops = 256;
    while (tabs.size() < MaximumTabStops) {
        while (position < length && string.at(position).isSpace())
            ++position;
        const qsizetype letters = position;
        while (position < length && string.at(position).isLetter())
            ++position;
        if (position == letters)
            break;
        const QString type = string.mid(letters, position - letters);
        static const QRegularExpression integer(QStringLiteral("\\s*([-+]?[0-9]+)"));
        const QRegularExpressionMatch match =
            integer.match(string, position, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch()) {
            platform::log(QStringLiteral("Expected integer in tab stop list."));
            break;
        }
        position = match.capturedEnd(0);
        tabs.append(platform::TextTab(textTabTypeFromString(type), match.captured(1).toDouble()));
    }
    style.setTabStops(tabs);
}

// Compares the exact lower-case words; anything else, an empty string included, means natural
// alignment.
platform::TextAlignment CVKeynote1Importer::textAlignmentFromString(const QString &string)
{
    if (string == QLatin1String("left"))
        return platform::LeftTextAlignment;
    if (string == QLatin1String("right"))
        return platform::RightTextAlignment;
    if (string == QLatin1String("center"))
        return platform::CenterTextAlignment;
    if (string == QLatin1String("justified"))
        return platform::JustifiedTextAlignment;
    return platform::NaturalTextAlignment;
}

platform::LineBreakMode CVKeynote1Importer::lineBreakModeFromString(const QString &string)
{
    if (string == QLatin1String("char-wrap"))
        return platform::LineBreakByCharWrapping;
    if (string == QLatin1String("clip"))
        return platform::LineBreakByClipping;
    if (string == QLatin1String("truncate-head"))
        return platform::LineBreakByTruncatingHead;
    if (string == QLatin1String("truncate-tail"))
        return platform::LineBreakByTruncatingTail;
    if (string == QLatin1String("truncate-middle"))
        return platform::LineBreakByTruncatingMiddle;
    return platform::LineBreakByWordWrapping;
}

// Only the single capitals R, C and D are told apart; L, a lower-case r or a longer run of letters
// gives a left tab.
platform::TextTabType CVKeynote1Importer::textTabTypeFromString(const QString &string)
{
    if (string == QLatin1String("R"))
        return platform::RightTabStopType;
    if (string == QLatin1String("C"))
        return platform::CenterTabStopType;
    if (string == QLatin1String("D"))
        return platform::DecimalTabStopType;
    return platform::LeftTabStopType;
}

// Accepts "g 0.5" for a grey or three numbers such as "1 0 0" for red, opaque in both forms. An
// invalid colour comes back when a number is missing, which the caller takes as keeping the
// current one.
QColor CVKeynote1Importer::colorFromString(const QString &string)
{
    qsizetype position = 0;
    while (position < string.size() && string.at(position).isSpace())
        ++position;
    if (position < string.size() && string.at(position) == QLatin1Char('g')) {
        ++position;
        const std::optional<double> white = scanNumber(string, position);
        if (!white) {
            platform::log(QStringLiteral("Error scanning grayscale color value. (%1)").arg(string));
            return QColor();
        }
        const double w = componentValue(*white);
        return QColor::fromRgbF(float(w), float(w), float(w), 1.0f);
    }
    // A scan runs only when the one before it succeeded, so testing blue covers the three.
    const std::optional<double> red = scanNumber(string, position);
    const std::optional<double> green = red ? scanNumber(string, position) : std::nullopt;
    const std::optional<double> blue = green ? scanNumber(string, position) : std::nullopt;
    if (!blue) {
        platform::log(QStringLiteral("Error scanning RGB color value. (%1)").arg(string));
        return QColor();
    }
    return QColor::fromRgbF(float(componentValue(*red)), float(componentValue(*green)), float(componentValue(*blue)), 1.0f);
}

// The word none gives 0 and all gives 2; other text, empty included, gives 1.
int CVKeynote1Importer::ligatureAttributeValueFromString(const QString &string)
{
    if (string == QLatin1String("none"))
        return 0;
    if (string == QLatin1String("all"))
        return 2;
    return 1;
}
