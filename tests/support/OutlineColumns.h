#pragma once

// Columns added to an outline by type and title, as the tests that need a
// few of them set them up.

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVOutline.h"

#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace corvel::fixture {

// A column of each type and title after the outline's own, in that order;
// the outline keeps them.
inline std::vector<CVColumn *> addColumns(CVOutline *outline,
                                          std::initializer_list<std::pair<CVColumnTypeCode, const char *>> columns)
{
    std::vector<CVColumn *> added;
    for (const auto &[type, title] : columns) {
        auto column = platform::make<CVColumn>(type, outline, QString());
        column->setTitle(QString::fromLatin1(title));
        outline->addColumn(column.get());
        added.push_back(column.get());
    }
    return added;
}

} // namespace corvel::fixture
