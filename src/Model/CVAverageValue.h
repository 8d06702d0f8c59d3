#pragma once

#include "Model/CVValue.h"
#include "Platform/Foundation/DecimalNumber.h"

// The cell of an average-summarised column: it carries the total and the
// number of leaves below it, so a parent averages leaves, not averages.
class CVAverageValue final : public CVValue {
public:
    using CVValue::CVValue;

    void getTotalCount(platform::DecimalNumber *total, quint32 *count) const
    {
        if (total)
            *total = m_total;
        if (count)
            *count = m_totalCount;
    }
    void setTotalCount(const platform::DecimalNumber &total, quint32 count)
    {
        m_total = total;
        m_totalCount = count;
    }

    bool isAverageValue() const override { return true; }

private:
    platform::DecimalNumber m_total;
    quint32 m_totalCount = 0;
};
