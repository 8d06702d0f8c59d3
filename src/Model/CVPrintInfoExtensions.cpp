/*
 * Reads and writes print options as entries in a print info's dictionary, under string keys.
 * Setters store a value; getters turn an absent or unusable one into a default, with small shared
 * helpers for flags and unsigned numbers. On top of these, fitsPageWidth weighs the user's choice
 * against scale and widths, and differsAtMostInPageGeometry compares two dictionaries without the
 * entries for geometry and colour. The shared info is set up once, ending with the paper for the
 * system locale.
 */
#include "Model/CVPrintInfoExtensions.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ext {

const QString CVPrintingColumnsKey = QStringLiteral("CVPrintingColumns");
// The column identifier is appended to make the full key. Clearing the widths goes by this prefix,
// so no unrelated key may start with it.
const QString CVTextExportWidthKeyPrefix = QStringLiteral("CVTextExportWidth:");
const QString CVColumnHeaderPrintBehaviorKey = QStringLiteral("CVColumnHeaderPrintBehavior");
const QString CVPageHeaderPrintBehaviorKey = QStringLiteral("CVPageHeaderPrintBehavior");

void setupSharedPrintInfo()
{
    static bool done = false;
    // Later calls return here, so settings changed since the first one are not reset.
    if (done)
        return;
    done = true;
    platform::PrintInfo &info = platform::PrintInfo::sharedPrintInfo();
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    info.setHorizontalPagination(platform::PrintInfo::AutoPagination);
    info.setVerticalPagination(platform::PrintInfo::AutoPagination);
    info.setLeftMargin(36);
    info.setRightMargin(36);
    info.setTopMargin(36);
    info.setBottomMargin(36);
    setPaperForLocale(info, QLocale::system());
}

void setPaperForLocale(platform::PrintInfo &info, const QLocale &locale)
{
    // Letter is the custom of the Americas' imperial and near-imperial users;
    // the rest of the world prints on A4.
    static const QLocale::Territory letter[] = {
        QLocale::UnitedStates, QLocale::Canada, QLocale::Mexico, QLocale::Philippines, QLocale::Chile,
        QLocale::Colombia,     QLocale::Venezuela, QLocale::PuertoRico, QLocale::Guatemala, QLocale::CostaRica,
    };
    // The measurement system settles the locales with US units; the list adds metric countries
    // that use Letter, such as Mexico. A British locale reports a different imperial system and
    // gets A4.
    const bool isLetter = locale.measurementSystem() == QLocale::ImperialUSSystem
                          || std::find(std::begin(letter), std::end(letter), locale.territory()) != std::end(letter);
    const bool landscape = info.orientation() == platform::PrintInfo::LandscapeOrientation;
    QSizeF size = isLetter ? QSizeF(612, 792) : QSizeF(595, 842);
    // The size is kept as the page lies: A4 in landscape becomes 842 by 595, matching the
    // orientation already in the info.
    if (landscape)
        size.transpose();
    info.setValueForKey(isLetter ? QStringLiteral("na-letter") : QStringLiteral("iso-a4"), platform::PrintInfo::PaperNameKey);
    info.setPaperSize(size);
}

// An absent entry gives an empty list. The returned pointers are not retained: they rely on the
// references in the info, so replacing its list can end them.
QList<CVColumn *> printingColumns(const platform::PrintInfo &info)
{
    QList<CVColumn *> columns;
    for (const auto &column : info.valueForKey(CVPrintingColumnsKey).value<CVPrintingColumns>())
        columns.append(column.get());
    return columns;
}

void setPrintingColumns(platform::PrintInfo &info, const QList<CVColumn *> &columns)
{
    if (columns.isEmpty()) {
        info.setValueForKey(QVariant(), CVPrintingColumnsKey);
        return;
    }
    // The new references are taken before the old list is replaced. addToPrintingColumns passes
    // pointers that the old list alone may keep alive, so clearing it first could destroy the
    // columns.
    CVPrintingColumns retained;
    for (CVColumn *column : columns)
        retained.append(platform::Ref<CVColumn>(column));
    info.setValueForKey(QVariant::fromValue(retained), CVPrintingColumnsKey);
}

float textExportWidthForColumn(const platform::PrintInfo &info, const CVColumn *column)
{
    if (!column)
        return CVDefaultTextExportWidth;
    // ok is false for an absent or non-numeric entry, which then reads as 40. The finite test is
    // separate because text such as "inf" or "nan" converts successfully.
    bool ok = false;
    const float width = info.valueForKey(CVTextExportWidthKeyPrefix + column->identifier()).toFloat(&ok);
    return ok && std::isfinite(width) ? width : CVDefaultTextExportWidth;
}

void setTextExportWidthForColumn(platform::PrintInfo &info, float width, const CVColumn *column)
{
    // A null column or a non-finite width is ignored, and a width stored earlier stays.
    if (column && std::isfinite(width))
        info.setValueForKey(width, CVTextExportWidthKeyPrefix + column->identifier());
}

void clearTextExportWidthsForAllColumns(platform::PrintInfo &info)
{
    // The keys are copied out first, because the loop changes the dictionary they come from.
    const QStringList keys = info.dictionary().keys();
    for (const QString &key : keys) {
        if (key.startsWith(CVTextExportWidthKeyPrefix))
            info.setValueForKey(QVariant(), key);
    }
}

int columnHeaderPrintBehavior(const platform::PrintInfo &info)
{
    return info.valueForKey(CVColumnHeaderPrintBehaviorKey).toInt();
}

void setColumnHeaderPrintBehavior(platform::PrintInfo &info, int behavior)
{
    info.setValueForKey(behavior, CVColumnHeaderPrintBehaviorKey);
}

int pageHeaderPrintBehavior(const platform::PrintInfo &info)
{
    return info.valueForKey(CVPageHeaderPrintBehaviorKey).toInt();
}

void setPageHeaderPrintBehavior(platform::PrintInfo &info, int behavior)
{
    info.setValueForKey(behavior, CVPageHeaderPrintBehaviorKey);
}

void addToPrintingColumns(platform::PrintInfo &info, CVColumn *column)
{
    if (!column)
        return;
    QList<CVColumn *> columns = printingColumns(info);
    columns.append(column);
    setPrintingColumns(info, columns);
}

void removeFromPrintingColumns(platform::PrintInfo &info, CVColumn *column)
{
    if (!info.dictionary().contains(CVPrintingColumnsKey))
        return;
    QList<CVColumn *> columns = printingColumns(info);
    columns.removeAll(column);
    // An emptied list stays a list: the key was there.
    CVPrintingColumns retained;
    // Not done through setPrintingColumns, which would pass an invalid QVariant for an emptied
    // list.
    for (CVColumn *each : columns)
        retained.append(platform::Ref<CVColumn>(each));
    info.setValueForKey(QVariant::fromValue(retained), CVPrintingColumnsKey);
}

const QString CVPrintAlternateRowColorsKey = QStringLiteral("CVPrintAlternateRowColors");
const QString CVShouldPrintOtherBackgroundColorsKey = QStringLiteral("CVShouldPrintOtherBackgroundColors");
const QString CVPrintScopeKey = QStringLiteral("CVPrintScope");
const QString CVPrintFoldedKey = QStringLiteral("CVPrintFolded");
const QString CVScaleDocumentToFitPageWidthKey = QStringLiteral("CVScaleDocumentToFitPageWidth");
const QString CVStatusFilterMaskKey = QStringLiteral("CVStatusFilterMask");
const QString CVItemExpansionKey = QStringLiteral("CVItemExpansion");
const QString CVNoteExpansionKey = QStringLiteral("CVNoteExpansion");
const QString CVHideHandlesKey = QStringLiteral("CVHideHandles");
const QString CVFlattenRowIndentationKey = QStringLiteral("CVFlattenRowIndentation");

namespace {
bool boolForKey(const platform::PrintInfo &info, const QString &key, bool fallback)
{
    // Testing validity keeps a stored false apart from an absent entry; toBool alone would read
    // both as false and lose a true fallback.
    const QVariant value = info.valueForKey(key);
    return value.isValid() ? value.toBool() : fallback;
}

unsigned unsignedForKey(const platform::PrintInfo &info, const QString &key)
{
    // Files store these as plain integers; a negative one is no option at all.
    const int value = info.valueForKey(key).toInt();
    // For example, 5 reads as 5, while -3, an absent entry and non-numeric text read as 0.
    return value > 0 ? unsigned(value) : 0;
}

// Values above the largest int are capped: 4294967295 is stored as 2147483647. A plain cast would
// give -1, which unsignedForKey reads back as 0.
void setUnsigned(platform::PrintInfo &info, const QString &key, unsigned value)
{
    // Kept as an int: the native file's print-info element knows no unsigned kind.
    info.setValueForKey(int(std::min<unsigned>(value, 0x7fffffff)), key);
}
} // namespace

// The fallback is true, so turning the colours off takes an explicit false.
bool printAlternateRowColors(const platform::PrintInfo &info)
{
    return boolForKey(info, CVPrintAlternateRowColorsKey, true);
}

void setPrintAlternateRowColors(platform::PrintInfo &info, bool flag)
{
    info.setValueForKey(flag, CVPrintAlternateRowColorsKey);
}

bool printOtherBackgroundColors(const platform::PrintInfo &info)
{
    return boolForKey(info, CVShouldPrintOtherBackgroundColorsKey, true);
}

void setPrintOtherBackgroundColors(platform::PrintInfo &info, bool flag)
{
    info.setValueForKey(flag, CVShouldPrintOtherBackgroundColorsKey);
}

unsigned printScope(const platform::PrintInfo &info)
{
    return unsignedForKey(info, CVPrintScopeKey);
}

void setPrintScope(platform::PrintInfo &info, unsigned scope)
{
    setUnsigned(info, CVPrintScopeKey, scope);
}

bool printFolded(const platform::PrintInfo &info)
{
    return boolForKey(info, CVPrintFoldedKey, false);
}

void setPrintFolded(platform::PrintInfo &info, bool flag)
{
    info.setValueForKey(flag, CVPrintFoldedKey);
}

bool scaleDocumentToFitPageWidth(const platform::PrintInfo &info)
{
    return boolForKey(info, CVScaleDocumentToFitPageWidthKey, false);
}

// Tells no choice apart from an explicit false, which scaleDocumentToFitPageWidth reads alike.
// Setting either value ends the automatic decision in fitsPageWidth.
bool hasScaleDocumentToFitPageWidth(const platform::PrintInfo &info)
{
    return info.valueForKey(CVScaleDocumentToFitPageWidthKey).isValid();
}

void setScaleDocumentToFitPageWidth(platform::PrintInfo &info, bool flag)
{
    info.setValueForKey(flag, CVScaleDocumentToFitPageWidthKey);
}

unsigned statusFilterMask(const platform::PrintInfo &info)
{
    return unsignedForKey(info, CVStatusFilterMaskKey);
}

void setStatusFilterMask(platform::PrintInfo &info, unsigned mask)
{
    setUnsigned(info, CVStatusFilterMaskKey, mask);
}

unsigned itemExpansion(const platform::PrintInfo &info)
{
    return unsignedForKey(info, CVItemExpansionKey);
}

void setItemExpansion(platform::PrintInfo &info, unsigned expansion)
{
    setUnsigned(info, CVItemExpansionKey, expansion);
}

unsigned noteExpansion(const platform::PrintInfo &info)
{
    return unsignedForKey(info, CVNoteExpansionKey);
}

void setNoteExpansion(platform::PrintInfo &info, unsigned expansion)
{
    setUnsigned(info, CVNoteExpansionKey, expansion);
}

bool hideHandles(const platform::PrintInfo &info)
{
    return boolForKey(info, CVHideHandlesKey, false);
}

void setHideHandles(platform::PrintInfo &info, bool flag)
{
    info.setValueForKey(flag, CVHideHandlesKey);
}

bool flattenRowIndentation(const platform::PrintInfo &info)
{
    return boolForKey(info, CVFlattenRowIndentationKey, false);
}

void setFlattenRowIndentation(platform::PrintInfo &info, bool flag)
{
    info.setValueForKey(flag, CVFlattenRowIndentationKey);
}

bool fitsPageWidth(const platform::PrintInfo &info, double totalColumnWidth, double printableWidth)
{
    // An explicit choice wins, even a false for an outline that is too wide.
    if (hasScaleDocumentToFitPageWidth(info))
        return scaleDocumentToFitPageWidth(info);
    // Both tests allow for rounding. On A4 with 36-point side margins, 595 - 72 = 523 is
    // printable: a total of 523.4 stays as it is and 600 is shrunk. At a scale of 0.8 neither is,
    // since that scale counts as chosen. A damaged scale reads as 1 here, as if none was set.
    return std::abs(scale(info) - 1) < 1e-4 && totalColumnWidth > printableWidth + 0.5;
}

// 0, -2 and NaN give 1, while 0.75 is returned as it is; finite factors have no upper limit.
float scale(const platform::PrintInfo &info)
{
    const float factor = info.scalingFactor();
    // A damaged file must not make every page infinitely large or small.
    return std::isfinite(factor) && factor > 0 ? factor : 1;
}

bool differsAtMostInPageGeometry(const platform::PrintInfo &a, const platform::PrintInfo &b)
{
    using platform::PrintInfo;
    QVariantMap left = a.dictionary(), right = b.dictionary();
    for (const QString *key :
         {&PrintInfo::PaperNameKey, &PrintInfo::PaperSizeKey, &PrintInfo::OrientationKey, &PrintInfo::ScalingFactorKey,
          &PrintInfo::LeftMarginKey, &PrintInfo::RightMarginKey, &PrintInfo::TopMarginKey, &PrintInfo::BottomMarginKey,
          &CVScaleDocumentToFitPageWidthKey, &CVPrintAlternateRowColorsKey, &CVShouldPrintOtherBackgroundColorsKey}) {
        left.remove(*key);
        right.remove(*key);
    }
    // What is left must match exactly, including which keys are present: a stored false for
    // CVPrintFolded against no entry counts as a difference. A new option is therefore taken to
    // affect the rows until its key joins the list above.
    return left == right;
}

} // namespace ext
