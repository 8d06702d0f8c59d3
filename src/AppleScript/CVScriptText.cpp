/*
 * Lets scripts read and change parts of a rich-text value. A text object is a proxy for the stored
 * text plus a range in it, and its elements are further text objects that share the proxy and
 * cover narrower ranges. Class registration maps element requests to segments(), which finds the
 * ranges afresh, and childObject(), which wraps one of them. Ranges count from the start of the
 * whole value, not of the parent text, and are clamped to the current length at each use. Edits go
 * through the shared proxy, so other text objects on the same value see them.
 */
#include "AppleScript/CVScriptText.h"

#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptRichText.h"
#include "AppleScript/CVScriptValues.h"
#include "AppleScript/CVTextStorageScriptProxy.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

using platform::Range;

namespace {

// Both bounds are accepted: 1 and 1000 are valid sizes. The error message in setAttributeValue
// spells the numbers out, so a change here needs one there.
constexpr double MinimumFontSize = 1;
constexpr double MaximumFontSize = 1000;
// Counted in UTF-16 units after surrounding spaces are trimmed; a name of exactly 256 is still
// accepted.
constexpr qsizetype MaximumFontNameLength = 256;
// A whole list of elements is answered up to this size; longer texts are read by ranges.
constexpr qsizetype MaximumListedElements = 100000;

// Line feed, carriage return and the Unicode paragraph separator end a paragraph. The line
// separator U+2028 does not, so a soft line break stays inside its paragraph.
bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// Null means the key is not a text attribute. The two callers treat that differently: reading
// answers the script null, setting raises an error.
const VSStyleAttribute *attributeForKey(const QString &key)
{
    if (key == QLatin1String("font"))
        return VSFontFamilyNameStyleAttribute;
    if (key == QLatin1String("size"))
        return VSFontSizeStyleAttribute;
    if (key == QLatin1String("color"))
        return VSFontFillColorStyleAttribute;
    return nullptr;
}

CVScriptText *textOf(const CVScriptObject &o)
{
    return o.as<CVScriptText>();
}

// Cuts the string at the boundaries Qt finds and, for words, drops pieces with no letter or digit.
// "Hi, you" is cut into "Hi", ",", " " and "you", of which the ranges (0,2) and (4,3) remain.
QList<Range> boundarySegments(const QString &string, QTextBoundaryFinder::BoundaryType type, bool wordsOnly)
{
    QList<Range> result;
    if (string.isEmpty())
        return result;
    QTextBoundaryFinder finder(type, string);
    qsizetype start = 0;
    // The finder answers -1 once it has passed the end, which stops the loop; the end of the
    // string is itself a boundary, so the last piece is included.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const QStringView piece = QStringView(string).mid(start, next - start);
        if (!wordsOnly || std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            result << Range(start, next - start);
        // Moves on even when the piece was dropped, otherwise the next word would begin with the
        // space or punctuation before it.
        start = next;
    }
    return result;
}

// One stretch per paragraph, without its separator; "a\n" has two, the second empty.
QList<Range> paragraphSegments(const QString &string)
{
    QList<Range> result;
    if (string.isEmpty())
        return result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string.at(i);
        if (!isParagraphSeparator(c))
            continue;
        result << Range(start, i - start);
        // A carriage return and line feed pair counts as one separator; without the skip it would
        // add an empty paragraph. "a\r\nb" gives (0,1) and (3,1).
        if (c == u'\r' && i + 1 < string.size() && string.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Adds what follows the last separator, or the whole string if there was none. For "a\n" this
    // is the empty range (2,0).
    result << Range(start, string.size() - start);
    return result;
}

} // namespace

CVScriptText::CVScriptText(std::shared_ptr<CVTextStorageScriptProxy> proxy, Range range,
                           std::optional<CVScriptSpecifier> specifier)
    : m_proxy(std::move(proxy)), m_range(range), m_specifier(std::move(specifier))
{
}

QVariant CVScriptText::wholeObject(std::shared_ptr<CVTextStorageScriptProxy> proxy, std::optional<CVScriptSpecifier> specifier)
{
    // The length is read first because the next line moves the proxy away, leaving this pointer
    // empty.
    const qsizetype length = proxy->text().size();
    auto text = platform::make<CVScriptText>(std::move(proxy), Range(0, length), std::move(specifier));
    return CVScriptObject(CVScriptObject::Kind::Text, text.get()).toVariant();
}

// The range must already be in terms of the whole value, as segments() returns it. The child
// shares the proxy, and gets a path only if this text has one to extend.
QVariant CVScriptText::childObject(Range range, const CVScriptSpecifier::Step &step) const
{
    std::optional<CVScriptSpecifier> specifier = m_specifier;
    if (specifier)
        specifier = specifier->appending(step);
    auto text = platform::make<CVScriptText>(m_proxy, range, std::move(specifier));
    return CVScriptObject(CVScriptObject::Kind::Text, text.get()).toVariant();
}

// The text may have become shorter since this object was made, so the stored range is cut to fit
// without being altered. A stored (8,5) reads as (8,2) when 10 characters are left and as the
// empty (6,0) when 6 are.
Range CVScriptText::range() const
{
    const qsizetype length = m_proxy->text().size();
    const qsizetype location = std::clamp<qsizetype>(m_range.location, 0, length);
    return Range(location, std::clamp<qsizetype>(m_range.length, 0, length - location));
}

QString CVScriptText::string() const
{
    const Range r = range();
    return m_proxy->text().mid(r.location, r.length);
}

QString CVScriptText::scriptString() const
{
    QString s = string();
    // U+FFFC is the object replacement character that stands in for an attachment. Once removed,
    // positions in the result no longer match those in the stored text, so ranges are worked out
    // from string() instead.
    s.remove(QChar(0xFFFC));
    return s;
}

platform::AttributedString CVScriptText::attributedString() const
{
    const platform::Ref<VSStyledTextStorage> current = m_proxy->currentText();
    if (!current)
        return platform::AttributedString();
    return current->attributedSubstringFromRange(range());
}

QList<Range> CVScriptText::segmentsOfString(const QString &string, Unit unit)
{
    switch (unit) {
    case Unit::Characters:
        return boundarySegments(string, QTextBoundaryFinder::Grapheme, false);
    case Unit::Words:
        return boundarySegments(string, QTextBoundaryFinder::Word, true);
    case Unit::Paragraphs:
        return paragraphSegments(string);
    // Plain characters carry no attributes, so this unit falls through to the end and gives the
    // whole string as one stretch, or none if it is empty.
    case Unit::AttributeRuns:
        break;
    }
    return string.isEmpty() ? QList<Range>() : QList<Range>{Range(0, string.size())};
}

// Attribute runs are read from the stored text itself; the other units are found in the characters
// of this stretch alone, so a word cut by the stretch's edge counts with the part that is inside.
QList<Range> CVScriptText::segments(Unit unit) const
{
    const Range r = range();
    QList<Range> result;
    if (unit == Unit::AttributeRuns) {
        const platform::Ref<VSStyledTextStorage> current = m_proxy->currentText();
        for (qsizetype i = r.location; current && i < r.end();) {
            Range effective;
            // Passing the stretch as the limit clips the first and last runs to it, so a run that
            // begins earlier or ends later is reported only where it overlaps.
            current->attributesAtIndexLongestEffectiveRangeInRange(i, &effective, r);
            // An empty run would leave the index where it is and loop forever, so it is treated as
            // one character.
            if (effective.length <= 0)
                effective = Range(i, 1);
            result << effective;
            i = effective.end();
        }
        return result;
    }
    // Pieces are counted from the start of this stretch and shifted to the whole value: with a
    // stretch starting at 10, a word found at 3 is reported at 13.
    for (const Range &piece : segmentsOfString(string(), unit))
        result << Range(piece.location + r.location, piece.length);
    return result;
}

void CVScriptText::setString(const QVariant &value)
{
    // Stays empty for an invalid or null value, so setting a text to nothing deletes its
    // characters. Rich text gives up its styling here, and another text is read with string(),
    // which keeps attachment placeholders. A value that cannot become a string raises before
    // anything is changed.
    QString replacement;
    if (value.metaType() == QMetaType::fromType<platform::AttributedString>())
        replacement = value.value<platform::AttributedString>().string();
    else if (CVScriptObject::fromVariant(value).kind() == CVScriptObject::Kind::Text)
        replacement = textOf(CVScriptObject::fromVariant(value))->string();
    else if (value.isValid() && !CVScriptObject::isNull(value) && !CVScriptValues::coerceToString(value, &replacement))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   CVScriptValues::cannotMakeInto(value, CVObjectValue::Kind::RichText));
    m_proxy->replaceCharactersInRange(range(), replacement);
    // Keeps this object on what it just wrote, so it can be read or restyled next: (4,3) replaced
    // by "hello" becomes (4,5). Text objects made earlier for the same value keep their old
    // ranges.
    m_range.length = replacement.size();
}

// Answers for the first character of the stretch, even when the styling varies further on. An
// unknown key, a missing storage and an attribute without a value all give the script null.
QVariant CVScriptText::attributeValue(const QString &key) const
{
    const VSStyleAttribute *attribute = attributeForKey(key);
    const platform::Ref<VSStyledTextStorage> current = m_proxy->currentText();
    if (!attribute || !current)
        return CVScriptObject::null();
    const Range r = range();
    platform::Ref<VSStyle> style;
    // An empty stretch at the very end has no character of its own, so the one before it answers:
    // for "a\n" the last paragraph starts at 2 and index 1 is used. A text with no characters at
    // all falls back on the base style.
    if (current->length() > 0)
        style = current->styleAtIndex(std::min(r.location, current->length() - 1));
    else
        style = current->baseStyle();
    const QVariant value = style ? style->valueForAttribute(attribute) : QVariant();
    if (!value.isValid())
        return CVScriptObject::null();
    if (key == QLatin1String("size"))
        return value.toDouble();
    if (key == QLatin1String("font"))
        return value.toString();
    return value;
}

// Checks and converts the value by key, then applies it to the whole stretch. Each check raises
// before the proxy is called, so a refused value leaves the text as it was.
void CVScriptText::setAttributeValue(const QString &key, const QVariant &given)
{
    const VSStyleAttribute *attribute = attributeForKey(key);
    if (!attribute)
        CVScriptErrors::raise(CVScriptErrors::UnknownKey, QStringLiteral("A text has no '%1'.").arg(key));
    QVariant value;
    if (key == QLatin1String("color")) {
        const std::optional<QColor> color = CVScriptValues::coerceToColor(given);
        if (!color)
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       platform::tr("Can't make '%1' into a colour.").arg(CVScriptValues::describe(given)));
        value = *color;
    } else if (key == QLatin1String("size")) {
        // Something that is not a number becomes NaN, which fails both comparisons. The test is
        // written as a negated "in range" for that reason; "below or above" would let NaN through.
        const double size = CVScriptValues::isNumber(given) ? given.toDouble() : std::nan("");
        if (!(size >= MinimumFontSize && size <= MaximumFontSize))
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("A font size is a number from 1 to 1000, not '%1'").arg(CVScriptValues::describe(given)));
        value = size;
    } else {
        // A value that is not a string turns into an empty name and so meets the same error as a
        // blank one.
        const QString name = given.metaType() == QMetaType::fromType<QString>() ? given.toString().trimmed() : QString();
        if (name.isEmpty() || name.size() > MaximumFontNameLength)
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("A font is named by its family, not '%1'").arg(CVScriptValues::describe(given)));
        value = name;
    }
    m_proxy->setValueForAttributeRange(value, attribute, range());
}

// Replaces text objects by their characters at any depth, calling itself for list members and
// record values. Record keys and values of other types pass through unchanged.
QVariant CVScriptText::resolved(const QVariant &value)
{
    if (CVScriptObject::fromVariant(value).kind() == CVScriptObject::Kind::Text)
        return textOf(CVScriptObject::fromVariant(value))->scriptString();
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList out;
        for (const QVariant &each : value.toList()) {
            CVScriptEvaluator::betweenObjects();
            out << resolved(each);
        }
        return out;
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), resolved(it.value()));
        return out;
    }
    return value;
}

void CVScriptText::registerClass()
{
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Text);
    c.objectSpecifier = [](const CVScriptObject &o) { return textOf(o)->specifier(); };
    // Builds the four ways to reach one kind of element. The description is held by reference only
    // while registering; the stored lambdas copy the unit and the name. They find the segments
    // again on each call, so answers follow edits made in between.
    auto addUnit = [&c](const char *key, Unit unit) {
        CVScriptClassDescription::Element element;
        element.elementClass = QStringLiteral("text");
        const QString name = QLatin1String(key);
        element.count = [unit](const CVScriptObject &o) { return textOf(o)->segments(unit).size(); };
        element.atIndex = [unit, name](const CVScriptObject &o, qsizetype i) {
            const QList<Range> all = textOf(o)->segments(unit);
            // Indexes arrive counted from 0 and are written into the step counted from 1, so index
            // 0 of words becomes words[1]. Outside the list the answer is an invalid variant, not
            // an error.
            if (i < 0 || i >= all.size())
                return QVariant();
            return textOf(o)->childObject(all.at(i), CVScriptSpecifier::indexStep(name, i + 1));
        };
        element.list = [unit, name](const CVScriptObject &o) {
            QVariantList items;
            const QList<Range> all = textOf(o)->segments(unit);
            // Tested before any object is made, since each element would need a text object and a
            // path of its own.
            if (all.size() > MaximumListedElements)
                CVScriptErrors::raise(CVScriptErrors::GenericError,
                                      QStringLiteral("The text has %1 %2; ask for a range of them.")
                                          .arg(QString::number(all.size()), name));
            for (qsizetype i = 0; i < all.size(); ++i)
                items << textOf(o)->childObject(all.at(i), CVScriptSpecifier::indexStep(name, i + 1));
            return items;
        };
        // One text from the start of the first to the end of the last.
        element.range = [unit, name](const CVScriptObject &o, qsizetype first, qsizetype last) {
            const QList<Range> all = textOf(o)->segments(unit);
            if (first < 0 || last >= all.size())
                return QVariant();
            // In "one two three", words 2 thru 3 arrive as 1 and 2, with ranges (4,3) and (8,5).
            // The span is (4,9), "two three", including the space between them.
            const Range span(all.at(first).location, all.at(last).end() - all.at(first).location);
            return textOf(o)->childObject(span, CVScriptSpecifier::rangeStep(name, first + 1, last + 1));
        };
        c.elements.insert(name, element);
    };
    addUnit("characters", Unit::Characters);
    addUnit("words", Unit::Words);
    addUnit("paragraphs", Unit::Paragraphs);
    addUnit("attributeRuns", Unit::AttributeRuns);
    c.aliases.insert(QStringLiteral("runs"), QStringLiteral("attributeRuns"));
    // The three attributes share one pair of accessors, told apart by the captured name, which
    // must be a key that attributeForKey knows.
    for (const char *key : {"font", "size", "color"}) {
        const QString name = QLatin1String(key);
        c.properties.insert(name, {[name](const CVScriptObject &o) { return textOf(o)->attributeValue(name); },
                                   [name](const CVScriptObject &o, const QVariant &v) { textOf(o)->setAttributeValue(name, v); }});
    }
    // Reading leaves out attachment placeholders, but writing replaces the full stretch, so
    // setting a text to its own value removes the attachments in it.
    c.properties.insert(QStringLiteral("text"), {[](const CVScriptObject &o) { return QVariant(textOf(o)->scriptString()); },
                                                 [](const CVScriptObject &o, const QVariant &v) { textOf(o)->setString(v); }});
}
