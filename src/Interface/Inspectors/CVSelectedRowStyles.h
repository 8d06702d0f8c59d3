#pragma once

#include "Varn/StyleView/VSInspectedStyleList.h"

#include <QString>

#include <vector>

class CVItem;
class CVOutline;

// The row styles of selected rows, offered to the inspectors without making
// them: a row whose style is only promised reads through the style it would
// take its values from. A style made through the list gets the selection's
// name. Observers hear of every change of a row of the outline (a row's style
// made and changed elsewhere shows so).
class CVSelectedRowStyles : public VSInspectedStyleList {
public:
    CVSelectedRowStyles(CVOutline *outline, std::vector<platform::Ref<CVItem>> rows, const QString &selectionName);
    ~CVSelectedRowStyles() override;

    qsizetype count() const override { return qsizetype(m_rows.size()); }
    VSStyle *styleAtIndex(qsizetype index) override;
    VSStyle *madeStyleAtIndex(qsizetype index) const override;
    VSStyle *readingStyleAtIndex(qsizetype index) override;

private:
    std::vector<platform::Ref<CVItem>> m_rows;
    QString m_selectionName;
    quint64 m_observer = 0;
};
