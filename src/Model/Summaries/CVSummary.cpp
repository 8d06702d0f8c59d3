#include "Model/Summaries/CVSummary.h"

#include "Model/Summaries/CVStateSummary.h"

#include <algorithm>

namespace {
std::vector<const CVSummary *> &registry()
{
    // The kinds built so far register here; the list never shrinks.
    static std::vector<const CVSummary *> list = [] {
        std::vector<const CVSummary *> kinds;
        kinds.push_back(CVStateSummary::shared());
        return kinds;
    }();
    return list;
}
} // namespace

void CVSummary::registerSummary(const CVSummary *summary)
{
    auto &list = registry();
    if (summary && std::find(list.begin(), list.end(), summary) == list.end())
        list.push_back(summary);
}

const std::vector<const CVSummary *> &CVSummary::summaries()
{
    return registry();
}

const CVSummary *CVSummary::summaryForXMLName(const QString &name)
{
    for (const CVSummary *summary : registry()) {
        if (summary->xmlName() == name)
            return summary;
    }
    return nullptr;
}
