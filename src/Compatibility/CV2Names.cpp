/*
 * Maps column types, summaries, alignments and checkbox states to the words and numbers of the
 * previous file format, and back. Types and alignments use the position in a name table as the
 * code, so one table serves both directions. Unknown input mostly falls back to a null, a default
 * or zero; only an unknown column type raises, which makes the reader refuse the file.
 */
#include "Compatibility/CV2Names.h"

#include "Model/CVItemState.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"

#include <array>

namespace {
// The index is the column type code, so entries must keep their order: "date" at index 2 is type
// 2.
constexpr std::array<const char *, 7> TypeNames = {
    "richText", "checkbox", "date", "duration", "enumeration", "number", "plain text (deprecated)",
};
// Indexed by the numeric value of CVTextAlignment; reordering either side would change the meaning
// of saved files.
constexpr std::array<const char *, 5> AlignmentNames = {"Left", "Right", "Center", "Justified", "Natural"};

const CVSummary *hiddenSummary()
{
    return CVSummary::summaryForXMLName(QStringLiteral("hidden"));
}
} // namespace

QString cv2_stringForColumnType(int type)
{
    if (type < 0 || type >= int(TypeNames.size()))
        return QString();
    return QString::fromLatin1(TypeNames[size_t(type)]);
}

int cv2_columnTypeForString(const QString &name)
{
    for (size_t i = 0; i < TypeNames.size(); ++i) {
        if (name == QLatin1String(TypeNames[i]))
            return int(i);
    }
    // An accepted alias for rich text; on writing, the table gives "richText" instead.
    if (name == QLatin1String("text"))
        return CVRichTextColumnType;
    // The reader's refusals are read by the user; the file's own word goes to the log.
    platform::log(QStringLiteral("unknown column type '%1' in data file").arg(name));
    platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                               platform::tr("It has a column of a kind this version of Corvel does not know (\"%1\"). "
                                            "It may have been made by a later version of Corvel 2.")
                                   .arg(name));
}

QString cv2_stringForSummaryClass(const CVSummary *summary, int columnType)
{
    if (!summary)
        return QStringLiteral("None");
    // Summaries are compared by address, so this relies on the lookups giving the same object each
    // time. A summary that is neither the hidden one nor the calculated one for this column type
    // is written as "None".
    if (summary == hiddenSummary())
        return QStringLiteral("Hidden");
    if (summary == CVSummary::calculatedSummaryForType(columnType))
        return QStringLiteral("Calculated");
    return QStringLiteral("None");
}

const CVSummary *cv2_summaryClassForString(const QString &name, int columnType)
{
    if (name == QLatin1String("Hidden"))
        return hiddenSummary();
    // The calculated summary depends on the column type. A null result can therefore also mean
    // that the type has none, which the caller has to tell apart from "None".
    if (name == QLatin1String("Calculated"))
        return CVSummary::calculatedSummaryForType(columnType);
    return nullptr;
}

QString CV2_NSStringFromTextAlignment(CVTextAlignment alignment)
{
    const int code = int(alignment);
    if (code < 0 || code >= int(AlignmentNames.size()))
        return QString();
    return QString::fromLatin1(AlignmentNames[size_t(code)]);
}

CVTextAlignment CV2_NSTextAlignmentFromString(const QString &name)
{
    for (size_t i = 0; i < AlignmentNames.size(); ++i) {
        if (name == QLatin1String(AlignmentNames[i]))
            return CVTextAlignment(int(i));
    }
    return CVTextAlignment::Left;
}

int CV2_CVPropertyListArchiveValueForItemState(int state)
{
    // 1 and 2 trade places and 3 stays. Everything else, including negative and unknown numbers,
    // becomes 0, which the archive writer treats as nothing to store.
    switch (state) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

int CV2_CVItemStateForPropertyListArchiveValue(int value)
{
    return CV2_CVPropertyListArchiveValueForItemState(value);
}
