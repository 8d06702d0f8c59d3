/*
 * Keeps the process-wide registry of summary kinds and finds them by XML name, script code or
 * column type. Each static function goes through registry(), which fills itself on first use, so
 * the built-in kinds need no registering beforehand. Kinds are held as plain pointers that the
 * registry does not own, so a registered kind must outlive its use.
 */
#include "Model/Summaries/CVSummary.h"

#include "Model/CVColumnType.h"

#include "Model/Summaries/CVAverageSummary.h"
#include "Model/Summaries/CVHiddenSummary.h"
#include "Model/Summaries/CVMaximumSummary.h"
#include "Model/Summaries/CVMinimumSummary.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Model/Summaries/CVTotalSummary.h"

#include <QHash>

#include <algorithm>

namespace {

// The list keeps the order of registration and the hash serves lookups by name; add() fills both
// together.
struct Registry {
    std::vector<const CVSummary *> list;
    QHash<QString, const CVSummary *> byXMLName;

    void add(const CVSummary *summary)
    {
        if (!summary || std::find(list.begin(), list.end(), summary) != list.end())
            return;
        list.push_back(summary);
        // A different kind with a name already present takes over the name here, while both stay
        // in the list.
        byXMLName.insert(summary->xmlName(), summary);
    }
};

Registry &registry()
{
    // Filled on first use with every kind, so no static initialiser of a
    // kind can be dropped by the linker and leave the registry short.
    // Never destroyed: the exit handler's backups and closes reach it.
    static Registry &instance = *new Registry([] {
        // Filled as a local object, because calling registerSummary here would enter registry()
        // again while its static is still being initialised.
        Registry r;
        r.add(CVHiddenSummary::shared());
        r.add(CVStateSummary::shared());
        r.add(CVTotalSummary::shared());
        r.add(CVMinimumSummary::shared());
        r.add(CVMaximumSummary::shared());
        r.add(CVAverageSummary::shared());
        return r;
    }());
    return instance;
}

} // namespace

void CVSummary::registerSummary(const CVSummary *summary)
{
    registry().add(summary);
}

const std::vector<const CVSummary *> &CVSummary::summaries()
{
    // This is the live list, not a copy: registering another kind may reallocate it and invalidate
    // iterators held by a caller.
    return registry().list;
}

const CVSummary *CVSummary::summaryForXMLName(const QString &name)
{
    return registry().byXMLName.value(name, nullptr);
}

const CVSummary *CVSummary::summaryForScriptCode(quint32 code)
{
    const auto &list = registry().list;
    // Searched backwards so that the latest kind with a given code wins, as it does for names.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->scriptCode() == code)
            return *it;
    }
    return nullptr;
}

std::vector<const CVSummary *> CVSummary::validSummariesForType(int typeCode)
{
    std::vector<const CVSummary *> valid;
    for (const CVSummary *summary : registry().list) {
        if (summary->validForType(typeCode))
            valid.push_back(summary);
    }
    // The stable sort keeps kinds of equal display order in the order they were registered.
    std::stable_sort(valid.begin(), valid.end(),
                     [](const CVSummary *a, const CVSummary *b) { return a->displayOrder() < b->displayOrder(); });
    return valid;
}

const CVSummary *CVSummary::calculatedSummaryForType(int typeCode)
{
    // Picks the kind by XML name, so a later registration under "sum", for example, would be used
    // here too. Other column types give null, which callers have to expect.
    switch (typeCode) {
    case CVCheckboxColumnType:
        return summaryForXMLName(QStringLiteral("state"));
    case CVDateColumnType:
    case CVPopUpListColumnType:
        return summaryForXMLName(QStringLiteral("maximum"));
    case CVDurationColumnType:
    case CVNumberColumnType:
        return summaryForXMLName(QStringLiteral("sum"));
    default:
        return nullptr;
    }
}
