#pragma once

#include "Editing/CVOutlineViewCellProtocol.h"

#include <QList>

class CVEnumerationMember;
class CVFormatter;

// The prototype of a pop-up list column: the members the list offers, in
// menu order, and the formatter that titles them. Each row's copy is a fresh
// CVEnumerationCell.
class CVEnumerationPrototypeCell : public CVOutlineViewCellProtocol {
public:
    using Members = QList<platform::Ref<CVEnumerationMember>>;

    CVEnumerationPrototypeCell();

    // Rows get what the copies answer.
    unsigned optionalMessages() const override { return BindsWithStyle | DrawsFolded | HasDelegate; }

    const Members &enumeratedObjects() const { return m_enumeratedObjects; }
    void setEnumeratedObjects(const Members &members);

    CVFormatter *formatter() const { return m_formatter.get(); }
    void setFormatter(CVFormatter *formatter);

    // A new CVEnumerationCell with no value and this formatter; nothing else carries over.
    platform::Ref<platform::Cell> copy() const override;

protected:
    ~CVEnumerationPrototypeCell() override;

private:
    Members m_enumeratedObjects;
    platform::Ref<CVFormatter> m_formatter;
};
