/*
 * Holds the texts and measurements used to lay out exported rows, and reads them from the user
 * defaults, where the texts are kept as RTF data. registerDefaults() publishes the built-in
 * values; defaultStyle() has this done once, then builds a style and loads the stored values over
 * the built-in ones. The six texts share one index across stringKeys(), builtInString() and
 * m_strings. A change to the texts has to be followed by measureStrings(), because the width
 * getters rely on the cached minimums.
 */
#include "Exporting/CVRTFExportStyle.h"

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/RTFReader.h"
#include "Platform/Text/RTFWriter.h"

#include <QColor>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// The literals are the names under which settings are stored, so changing one leaves a user's
// saved value unread.
const QString CVRTFExportStyle::NoChildrenHandleStringKey = QStringLiteral("CVRTFNoChildrenHandleString");
const QString CVRTFExportStyle::ExpandedChildrenHandleStringKey = QStringLiteral("CVRTFExpandedChildrenHandleString");
const QString CVRTFExportStyle::CollapsedChildrenHandleStringKey = QStringLiteral("CVRTFCollapsedChildrenHandleString");
const QString CVRTFExportStyle::CheckedItemStringKey = QStringLiteral("CVRTFCheckedItemString");
const QString CVRTFExportStyle::UncheckedItemStringKey = QStringLiteral("CVRTFUncheckedItemString");
const QString CVRTFExportStyle::IndeterminateItemStringKey = QStringLiteral("CVRTFIndeterminateItemString");
const QString CVRTFExportStyle::HandleWidthKey = QStringLiteral("CVRTFHandleWidth");
const QString CVRTFExportStyle::CheckboxWidthKey = QStringLiteral("CVRTFCheckboxWidth");
const QString CVRTFExportStyle::IndentWidthPerLevelKey = QStringLiteral("CVRTFIndentWidthPerLevel");
const QString CVRTFExportStyle::DistanceBetweenColumnsKey = QStringLiteral("CVRTFDistanceBetweenColumns");

namespace {

// Raised to what the texts need.
constexpr float BuiltInHandleWidth = 0;
constexpr float BuiltInCheckboxWidth = 0;

} // namespace

QStringList CVRTFExportStyle::stringKeys()
{
    // The order is a contract: position i picks the glyph in builtInString() and the slot in
    // m_strings, and measureStrings() takes the first three as handles and the last three as
    // boxes.
    return {NoChildrenHandleStringKey, ExpandedChildrenHandleStringKey, CollapsedChildrenHandleStringKey,
            CheckedItemStringKey,      UncheckedItemStringKey,          IndeterminateItemStringKey};
}

platform::AttributedString CVRTFExportStyle::builtInString(int index)
{
    struct Glyph {
        char16_t character;
        const char *family;
        bool gray;
    };
    // By the index of stringKeys(): no children, expanded, collapsed, checked, unchecked, mixed.
    static const Glyph glyphs[] = {{u'\u2022', "Helvetica", false},    {u'\u25BC', "AppleGothic", true},
                                   {u'\u25B6', "AppleGothic", true},   {u'\u2713', "LucidaGrande", false},
                                   {u'\u2751', "ZapfDingbats", false}, {u'\u2013', "Helvetica", false}};
    // An index out of range gives the nearest end: 9 yields the mixed mark and -1 the no-children
    // one.
    const Glyph &glyph = glyphs[std::clamp(index, 0, 5)];
    const platform::AttributeDictionary attributes{
        {platform::FontFamilyAttributeName, QString::fromLatin1(glyph.family)},
        {platform::FontSizeAttributeName, 13.0},
        {platform::ForegroundColorAttributeName, glyph.gray ? QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3) : QColor(Qt::black)},
    };
    return platform::AttributedString(QString(QChar(glyph.character)), attributes);
}

QByteArray CVRTFExportStyle::rtfData(const platform::AttributedString &string)
{
    return platform::RTFWriter().write(string, platform::Range{0, string.length()});
}

std::optional<platform::AttributedString> CVRTFExportStyle::stringFromRTFData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    platform::RTFReader reader;
    if (!reader.read(data))
        return std::nullopt;
    platform::AttributedString string = reader.attributedString();
    // The writer ends a text with a paragraph mark; a handle has none.
    while (string.length() > 0 && (string.string().endsWith(u'\n') || string.string().endsWith(u'\r')))
        string = string.attributedSubstringFromRange(platform::Range{0, string.length() - 1});
    // A text of nothing but line ends comes back empty yet still counts as read, so
    // takeDefaultValues() keeps it instead of the built-in one.
    return string;
}

void CVRTFExportStyle::registerDefaults(platform::UserDefaults &defaults)
{
    QVariantMap values;
    const QStringList keys = stringKeys();
    for (int i = 0; i < keys.size(); ++i)
        values.insert(keys[i], rtfData(builtInString(i)));
    // The built-in widths are the least the built-in texts need.
    const platform::Ref<CVRTFExportStyle> builtIn = platform::make<CVRTFExportStyle>(&defaults);
    // Rounding may go below the need, as 9.4 becomes 9, but handleWidth() and checkboxWidth()
    // raise a loaded number to the measured minimum again.
    values.insert(HandleWidthKey, double(std::round(builtIn->handleWidth())));
    values.insert(CheckboxWidthKey, double(std::round(builtIn->checkboxWidth())));
    defaults.registerDefaults(values);
}

platform::Ref<CVRTFExportStyle> CVRTFExportStyle::defaultStyle()
{
    static bool registered = false;
    if (!registered) {
        // registerDefaults() makes its own style with the constructor, which reads no stored
        // values, so it neither comes back here nor needs anything registered first.
        registered = true;
        registerDefaults(platform::UserDefaults::standardUserDefaults());
    }
    auto style = platform::make<CVRTFExportStyle>();
    style->takeDefaultValues();
    return style;
}

// The pointer is kept but not owned, so a passed object has to outlive the style. Only built-in
// values are set here; stored ones need takeDefaultValues().
CVRTFExportStyle::CVRTFExportStyle(platform::UserDefaults *defaults)
    : m_defaults(defaults ? defaults : &platform::UserDefaults::standardUserDefaults())
{
    takeBuiltInValues();
}

CVRTFExportStyle::~CVRTFExportStyle() = default;

void CVRTFExportStyle::takeBuiltInValues()
{
    for (int i = 0; i < 6; ++i)
        m_strings[i] = builtInString(i);
    // With zero here the getters answer the measured minimum. Indentation and column gap are not
    // touched and keep their member initialisers.
    m_handleWidth = BuiltInHandleWidth;
    m_checkboxWidth = BuiltInCheckboxWidth;
    measureStrings();
}

// Measured once per change of the texts: an export asks for each row.
void CVRTFExportStyle::measureStrings()
{
    // Texts 4, 8 and 7 points wide give a minimum of 9.
    m_minimumHandleWidth = std::max({widthOfString(m_strings[0]), widthOfString(m_strings[1]), widthOfString(m_strings[2])}) + 1;
    m_minimumCheckboxWidth =
        std::max({widthOfString(m_strings[3]), widthOfString(m_strings[4]), widthOfString(m_strings[5])}) + 1;
}

void CVRTFExportStyle::takeDefaultValues()
{
    const QStringList keys = stringKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QVariant value = m_defaults->objectForKey(keys[i]);
        std::optional<platform::AttributedString> read;
        if (value.isValid())
            read = stringFromRTFData(value.toByteArray());
        // Damaged data shows the built-in text.
        m_strings[i] = read ? *read : builtInString(i);
    }
    measureStrings();
    // A value that is absent, not numeric, negative, infinite or NaN gives the fallback; 0 is
    // accepted.
    auto number = [this](const QString &key, float fallback) {
        const QVariant value = m_defaults->objectForKey(key);
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok && std::isfinite(d) && d >= 0 ? float(d) : fallback;
    };
    m_handleWidth = number(HandleWidthKey, BuiltInHandleWidth);
    m_checkboxWidth = number(CheckboxWidthKey, BuiltInCheckboxWidth);
    // The fallback is the current member, so a key without a usable value leaves 18 on a fresh
    // style, or whatever an earlier load set.
    m_indentWidthPerLevel = number(IndentWidthPerLevelKey, m_indentWidthPerLevel);
    m_distanceBetweenColumns = number(DistanceBetweenColumnsKey, m_distanceBetweenColumns);
}

float CVRTFExportStyle::widthOfString(const platform::AttributedString &string)
{
    // Each run of equal attributes is measured in its own font and the advances are added up, as
    // if the text stood on one line.
    double width = 0;
    string.enumerateAttributesInRange(platform::Range{0, string.length()},
                                      [&](const platform::AttributeDictionary &attributes, platform::Range range, bool &) {
                                          const QFont font = platform::fontFromAttributes(attributes);
                                          width += QFontMetricsF(font).horizontalAdvance(
                                              string.string().mid(range.location, range.length));
                                      });
    return float(width);
}


// With a minimum of 9, a stored 5 gives 9 and a stored 20 gives 20.
float CVRTFExportStyle::handleWidth() const { return std::max(m_handleWidth, minimumHandleWidth()); }

float CVRTFExportStyle::checkboxWidth() const { return std::max(m_checkboxWidth, minimumCheckboxWidth()); }
