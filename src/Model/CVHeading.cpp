/*
 * Works out the heading text of a row and keeps the registry of heading schemes. A row's settings
 * come through the installed style reader; the scheme name among them picks a heading object from
 * the registry, which gives the bare heading, and the prefix and suffix go around it. The base
 * class is a scheme with no bare text and stands in for unknown names. Registry, reader and shared
 * instance are process-wide, and until a reader is set every row gets default settings. The last
 * functions turn numbers into digits, letters and Roman numerals.
 */
#include "Model/CVHeading.h"

#include "Model/CVDottedNumbersHeading.h"
#include "Model/CVItem.h"
#include "Model/CVLettersHeading.h"
#include "Model/CVNumbersHeading.h"
#include "Model/CVRomanNumeralsHeading.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Attributes are looked up by these exact strings, so a key spelled otherwise finds no heading
// setting.
const QString TypeKey = QStringLiteral("heading-type(com.varngroup.Corvel)");
const QString PrefixKey = QStringLiteral("heading-prefix(com.varngroup.Corvel)");
const QString SuffixKey = QStringLiteral("heading-suffix(com.varngroup.Corvel)");
const QString LowerCaseKey = QStringLiteral("heading-lowercase(com.varngroup.Corvel)");

// The list keeps the order of joining and the hash serves lookups by name; add() changes both, so
// they stay in step. The headings are not owned.
struct Registry {
    QList<const CVHeading *> list;
    QHash<QString, const CVHeading *> byName;
    void add(const CVHeading *heading)
    {
        // Adding the same object twice has no effect. Another object under a name already used
        // joins the list too, and lookups by that name then find the newer one.
        if (!heading || list.contains(heading))
            return;
        list.append(heading);
        byName.insert(heading->name(), heading);
    }
};

Registry &registry()
{
    // Every scheme joins on first use, so none can be lost with an unreferenced object file.
    // Never destroyed: the exit handler's backups and closes reach it.
    static Registry &instance = *new Registry([] {
        // Filled through a local object: registerHeadingClass would enter registry() again while
        // its static is still being initialised.
        Registry r;
        r.add(CVHeading::shared());
        r.add(CVNumbersHeading::shared());
        r.add(CVDottedNumbersHeading::shared());
        r.add(CVLettersHeading::shared());
        r.add(CVRomanNumeralsHeading::shared());
        return r;
    }());
    return instance;
}

// Handed out by reference so that setStyleReader can swap the reader in place.
CVHeading::StyleReader &styleReader()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static CVHeading::StyleReader &reader = *new CVHeading::StyleReader;
    return reader;
}

} // namespace

const CVHeading *CVHeading::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVHeading &instance = *new CVHeading;
    return &instance;
}

QString CVHeading::localizedName() const
{
    return platform::tr(name().toUtf8().constData());
}

// ---- Registry

void CVHeading::registerHeadingClass(const CVHeading *heading)
{
    // The call to registry() puts the built-in schemes in first, even when this is its first use.
    registry().add(heading);
}

// The list is returned by value, so a later registration does not change one already handed out.
QList<const CVHeading *> CVHeading::headingClasses()
{
    return registry().list;
}

const CVHeading *CVHeading::headingClassForName(const QString &name)
{
    return registry().byName.value(name, nullptr);
}

const CVHeading *CVItemHeadingClassForStyle(const VSStyle *style)
{
    // Only the scheme's name: the prefix and suffix do not choose the scheme.
    const QVariant type = style ? style->valueForAttributeKey(TypeKey) : QVariant();
    // An unset type takes the default of CVHeadingStyleValues, the same one valuesOfStyle starts
    // from, so both settle on the same scheme.
    const CVHeading *heading = CVHeading::headingClassForName(type.isValid() ? type.toString() : CVHeadingStyleValues().type);
    return heading ? heading : CVHeading::shared();
}

// Remembers the scheme of the last cascade style: a run of 1,000 siblings sharing one, with no
// type of their own, looks the scheme up once. Styles with inherited styles, or without exactly
// one cascade style, take the full lookup. The style must not be null.
const CVHeading *CVSiblingHeadingClasses::forStyle(const VSStyle *style)
{
    if (!style->inheritedStyles().isEmpty() || style->cascadeStyles().size() != 1)
        return CVItemHeadingClassForStyle(style);
    const VSStyle *cascade = style->cascadeStyles().front().get();
    // Compared by pointer alone, so the remembered scheme holds only while that cascade style
    // lives and keeps its type.
    if (cascade != m_cascade) {
        m_cascade = cascade;
        m_typeAttribute = cascade->registry()->attributeWithKey(TypeKey);
        m_heading = CVItemHeadingClassForStyle(cascade);
    }
    // A style in another context may number its attributes otherwise.
    const auto *type = static_cast<const VSStyleAttribute *>(m_typeAttribute);
    // A type set on the style itself wins over the one from its cascade.
    if (style->context() != cascade->context() || (type && style->definesAttributeLocally(type)))
        return CVItemHeadingClassForStyle(style);
    return m_heading;
}

// ---- Style values

namespace {

// A null member means the registry has no attribute under that key; valueOf then gives an invalid
// QVariant.
struct HeadingAttributes {
    const VSStyleAttribute *type = nullptr;
    const VSStyleAttribute *prefix = nullptr;
    const VSStyleAttribute *suffix = nullptr;
    const VSStyleAttribute *lowerCase = nullptr;
};

HeadingAttributes headingAttributesIn(const VSStyleAttributeRegistry *registry)
{
    return {registry->attributeWithKey(TypeKey), registry->attributeWithKey(PrefixKey),
            registry->attributeWithKey(SuffixKey), registry->attributeWithKey(LowerCaseKey)};
}

// Every row laid out reads these four, and finding each by its key hashed and
// compared the key every time. The shared registry (every context's) lives for
// the process and keeps what it registered; kept once all four are there.
const HeadingAttributes *sharedHeadingAttributes(const VSStyleAttributeRegistry *shared)
{
    static std::atomic<const HeadingAttributes *> kept{nullptr};
    if (const HeadingAttributes *attributes = kept.load(std::memory_order_acquire))
        return attributes;
    const HeadingAttributes found = headingAttributesIn(shared);
    // Keeping a partial set would leave the absent attributes null for good; until all four exist,
    // the caller looks them up itself.
    if (!found.type || !found.prefix || !found.suffix || !found.lowerCase)
        return nullptr;
    static const HeadingAttributes once = found;
    // Release pairs with the acquire above: a thread that sees the pointer also sees the four
    // filled members.
    kept.store(&once, std::memory_order_release);
    return &once;
}

QVariant valueOf(const VSStyle *style, const VSStyleAttribute *attribute)
{
    return attribute ? style->valueForAttribute(attribute) : QVariant();
}

} // namespace

CVHeadingStyleValues CVHeading::valuesOfStyle(const VSStyle *style)
{
    CVHeadingStyleValues values;
    if (!style)
        return values;
    const VSStyleAttributeRegistry *registry = style->registry();
    // The kept attributes belong to the shared registry; a style with another registry needs its
    // own lookup.
    const HeadingAttributes *shared =
        registry == VSStyleAttributeRegistry::sharedRegistry() ? sharedHeadingAttributes(registry) : nullptr;
    const HeadingAttributes attributes = shared ? *shared : headingAttributesIn(registry);
    const QVariant type = valueOf(style, attributes.type);
    if (type.isValid())
        values.type = type.toString();
    // Unset attributes need no test here: an invalid QVariant converts to an empty string and to
    // false.
    values.prefix = valueOf(style, attributes.prefix).toString();
    values.suffix = valueOf(style, attributes.suffix).toString();
    values.lowerCase = valueOf(style, attributes.lowerCase).toBool();
    return values;
}

// Returns the previous reader, so a caller can put it back later.
CVHeading::StyleReader CVHeading::setStyleReader(StyleReader reader)
{
    return std::exchange(styleReader(), std::move(reader));
}

CVHeadingStyleValues CVHeading::valuesOfItem(CVItem *item)
{
    return item && styleReader() ? styleReader()(item) : CVHeadingStyleValues();
}

// ---- Headings

qsizetype CVHeading::positionOfItem(const CVItem *item)
{
    const CVItem *parent = item ? item->parent() : nullptr;
    // Counted from 0. A row without a parent, or one its parent does not find (a negative index),
    // counts as the first.
    return parent ? std::max<qsizetype>(parent->indexOfChild(item), 0) : 0;
}

QString CVHeading::headingStringForItem(CVItem *item)
{
    // One read of the row's settings names the scheme and frames its heading:
    // every row shown asks, so a second read was a second walk of its styles.
    const CVHeadingStyleValues values = valuesOfItem(item);
    const CVHeading *heading = headingClassForName(values.type);
    return (heading ? heading : shared())->_headingForItemWithValues(item, values);
}

QString CVHeading::headingForItem(CVItem *item) const
{
    return _headingForItemWithValues(item, valuesOfItem(item));
}

QString CVHeading::_headingForItemWithValues(CVItem *item, const CVHeadingStyleValues &values) const
{
    const QString bare = _internalHeadingForItem(item);
    // The prefix and suffix show even without bare text: "(" and ")" around "3" give "(3)", around
    // nothing "()".
    if (bare.isEmpty() && values.prefix.isEmpty() && values.suffix.isEmpty())
        return QString();
    return values.prefix + bare + values.suffix;
}

QString CVHeading::_internalHeadingForItem(CVItem *) const
{
    return QString();
}

QString CVHeading::sampleStringAtLevelStyle(int level, const VSStyle *style) const
{
    // A sample has no row, so the style is read directly and not through the style reader.
    const CVHeadingStyleValues values = valuesOfStyle(style);
    return values.prefix + _internalSampleStringAtLevelStyle(level, style) + values.suffix;
}

QString CVHeading::_internalSampleStringAtLevelStyle(int, const VSStyle *) const
{
    return QStringLiteral("");
}

QString CVHeading::htmlListTypeForStyle(const VSStyle *) const
{
    return QString();
}

// ---- Pieces

QString CVHeading::numberString(qsizetype position)
{
    return QString::number(position + 1);
}

// Writes the position in base 26 with "A" as the digit zero: 0 gives "A", 25 "Z", 26 "BA" and 27
// "BB".
QString CVHeading::lettersString(qsizetype position, bool lowerCase)
{
    const char16_t zero = lowerCase ? u'a' : u'A';
    // Zero would leave the loop below without a digit, so it is answered here, and negative
    // positions with it.
    if (position <= 0)
        return QString(QChar(zero));
    QString digits;
    for (qsizetype n = position; n > 0; n /= 26)
        digits.prepend(QChar(char16_t(zero + n % 26)));
    return digits;
}

// Takes the number itself, not a position from 0: 1 gives "I". Zero and negative numbers give an
// empty string.
QString CVHeading::romanString(qsizetype number, bool lowerCase)
{
    struct Symbol {
        char16_t letter;
        qsizetype value;
        char16_t partner; // the symbol that may stand before it to subtract
        qsizetype partnerValue;
    };
    // The values must fall from row to row, as each step works on what the one before left. 1994
    // gives "M" (994 left), "CM" (94), "XC" (4) and "IV".
    static const Symbol table[] = {
        {u'M', 1000, u'C', 100}, {u'D', 500, u'C', 100}, {u'C', 100, u'X', 10}, {u'L', 50, u'X', 10},
        {u'X', 10, u'I', 1},     {u'V', 5, u'I', 1},     {u'I', 1, 0, 0},
    };
    QString numeral;
    qsizetype n = number;
    // Room for the thousands and the rest, which is at most twelve letters (888 is
    // "DCCCLXXXVIII").
    if (n >= 1000)
        numeral.reserve(n / 1000 + 16);
    for (const Symbol &symbol : table) {
        // Thousands are written in one go, 4000 as "MMMM", so a huge number does not loop once for
        // each.
        if (symbol.value == 1000 && n >= 1000) {
            numeral += QString(n / 1000, QChar(symbol.letter));
            n %= 1000;
        }
        while (n >= symbol.value) {
            numeral += QChar(symbol.letter);
            n -= symbol.value;
        }
        // Comes after the whole symbols, when n is below the symbol's value, so a pair such as
        // "IX" is written at most once.
        if (symbol.partner && n >= symbol.value - symbol.partnerValue) {
            numeral += QChar(symbol.partner);
            numeral += QChar(symbol.letter);
            n -= symbol.value - symbol.partnerValue;
        }
    }
    return lowerCase ? numeral.toLower() : numeral;
}
