/*
 * Holds print settings as variants in a string-keyed dictionary that starts with a full set of
 * defaults. The dictionary constructor and setValueForKey() accept values unchecked, so the typed
 * readers check what they find and fall back to a usable value. The typed setters filter their
 * input before storing it through the same call.
 */
#include "Platform/Foundation/PrintInfo.h"

#include <cmath>

namespace platform {

const QString PrintInfo::PaperNameKey = QStringLiteral("NSPaperName");
const QString PrintInfo::PaperSizeKey = QStringLiteral("NSPaperSize");
const QString PrintInfo::OrientationKey = QStringLiteral("NSOrientation");
const QString PrintInfo::ScalingFactorKey = QStringLiteral("NSScalingFactor");
const QString PrintInfo::LeftMarginKey = QStringLiteral("NSLeftMargin");
const QString PrintInfo::RightMarginKey = QStringLiteral("NSRightMargin");
const QString PrintInfo::TopMarginKey = QStringLiteral("NSTopMargin");
const QString PrintInfo::BottomMarginKey = QStringLiteral("NSBottomMargin");
const QString PrintInfo::HorizontallyCenteredKey = QStringLiteral("NSHorizontallyCentered");
const QString PrintInfo::VerticallyCenteredKey = QStringLiteral("NSVerticallyCentered");
const QString PrintInfo::HorizontalPaginationKey = QStringLiteral("NSHorizontalPagination");
const QString PrintInfo::VerticalPaginationKey = QStringLiteral("NSVerticalPagination");

PrintInfo::PrintInfo()
{
    m_dictionary.insert(PaperNameKey, QStringLiteral("na-letter"));
    m_dictionary.insert(PaperSizeKey, QSizeF(612, 792));
    m_dictionary.insert(OrientationKey, int(PortraitOrientation));
    m_dictionary.insert(ScalingFactorKey, 1.0f);
    m_dictionary.insert(LeftMarginKey, 72.0f);
    m_dictionary.insert(RightMarginKey, 72.0f);
    m_dictionary.insert(TopMarginKey, 90.0f);
    m_dictionary.insert(BottomMarginKey, 90.0f);
    m_dictionary.insert(HorizontallyCenteredKey, true);
    m_dictionary.insert(VerticallyCenteredKey, true);
    m_dictionary.insert(HorizontalPaginationKey, int(ClipPagination));
    m_dictionary.insert(VerticalPaginationKey, int(AutoPagination));
}

// Starts from the defaults and lays the given entries over them, so a dictionary with just a left
// margin keeps the other settings. An invalid variant removes the default for its key.
PrintInfo::PrintInfo(const QVariantMap &dictionary) : PrintInfo()
{
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        setValueForKey(it.value(), it.key());
}

PrintInfo &PrintInfo::sharedPrintInfo()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static PrintInfo &shared = *new PrintInfo;
    return shared;
}

// Assigns into the existing object, so references taken earlier stay valid and see the new
// settings.
void PrintInfo::setSharedPrintInfo(const PrintInfo &info)
{
    sharedPrintInfo() = info;
}

void PrintInfo::setValueForKey(const QVariant &value, const QString &key)
{
    if (value.isValid())
        m_dictionary.insert(key, value);
    else
        m_dictionary.remove(key);
}

// NaN, infinite or negative sizes are ignored and the old size stays; zero is accepted. The paper
// name is not changed along with it.
void PrintInfo::setPaperSize(const QSizeF &size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0 || size.height() < 0)
        return;
    setValueForKey(size, PaperSizeKey);
}

// A missing or unknown value reads as portrait.
PrintInfo::Orientation PrintInfo::orientation() const
{
    return m_dictionary.value(OrientationKey).toInt() == LandscapeOrientation ? LandscapeOrientation : PortraitOrientation;
}

void PrintInfo::setScalingFactor(float factor)
{
    if (std::isfinite(factor) && factor > 0)
        setValueForKey(factor, ScalingFactorKey);
}

// The fallback covers a missing key, a value that does not convert, and NaN or infinity.
float PrintInfo::floatForKey(const QString &key, float fallback) const
{
    bool ok = false;
    const float value = m_dictionary.value(key).toFloat(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// toInt() gives 0 for missing or non-numeric entries; whatever matches neither fit nor clip
// becomes automatic.
PrintInfo::Pagination PrintInfo::paginationForKey(const QString &key) const
{
    const int value = m_dictionary.value(key).toInt();
    return value == FitPagination ? FitPagination : value == ClipPagination ? ClipPagination : AutoPagination;
}

// Unlike setScalingFactor(), which keeps the old value on bad input, this stores 0 for negative or
// non-finite margins.
void PrintInfo::setMargin(const QString &key, float margin)
{
    setValueForKey(std::isfinite(margin) && margin > 0 ? margin : 0.0f, key);
}

// Paper of 612 by 792 with side margins of 72 and 90 at top and bottom leaves 468 by 612. Margins
// wider than the paper give 0, not a negative size.
QSizeF PrintInfo::imageablePageSize() const
{
    const QSizeF paper = paperSize();
    return QSizeF(std::max(0.0, paper.width() - leftMargin() - rightMargin()), std::max(0.0, paper.height() - topMargin() - bottomMargin()));
}

} // namespace platform
