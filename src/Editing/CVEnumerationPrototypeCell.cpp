/*
 * Holds the member list and formatter of a pop-up column and makes a new CVEnumerationCell for
 * each copy, handing over the formatter and alignment but not the members.
 */
#include "Editing/CVEnumerationPrototypeCell.h"

#include "Editing/CVEnumerationCell.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"

CVEnumerationPrototypeCell::CVEnumerationPrototypeCell() = default;

CVEnumerationPrototypeCell::~CVEnumerationPrototypeCell() = default;

void CVEnumerationPrototypeCell::setEnumeratedObjects(const Members &members)
{
    if (members == m_enumeratedObjects)
        return;
    m_enumeratedObjects = members;
}

void CVEnumerationPrototypeCell::setFormatter(CVFormatter *formatter)
{
    m_formatter = formatter;
}

platform::Ref<platform::Cell> CVEnumerationPrototypeCell::copy() const
{
    auto cell = platform::Ref<CVEnumerationCell>::adopt(new CVEnumerationCell(QString()));
    cell->setFormatter(m_formatter.get());
    // Alignment travels with the copy too, beside the formatter.
    cell->setAlignment(alignment());
    return cell;
}
