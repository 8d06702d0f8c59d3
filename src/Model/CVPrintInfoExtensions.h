#pragma once

#include "Model/CVColumn.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QList>

// The system's additions to the page set-up: which columns print, the width
// of each column in plain-text export, and how column and page headers print.
// Everything lives in the print info's dictionary. These sit with the model
// rather than in Extensions because they name columns.
using CVPrintingColumns = QList<platform::Ref<CVColumn>>;

namespace ext {

extern const QString CVPrintingColumnsKey;             // "CVPrintingColumns"
extern const QString CVTextExportWidthKeyPrefix;       // "CVTextExportWidth:" + column identifier
extern const QString CVColumnHeaderPrintBehaviorKey;   // "CVColumnHeaderPrintBehavior"
extern const QString CVPageHeaderPrintBehaviorKey;     // "CVPageHeaderPrintBehavior"
inline constexpr float CVDefaultTextExportWidth = 40;

// Once per process: not centred, automatic pagination both ways, 36-point margins.
void setupSharedPrintInfo();

// The columns hold on to their objects: callers clear them (as the document
// does after taking them over) before the info is stored.
QList<CVColumn *> printingColumns(const platform::PrintInfo &info);
void setPrintingColumns(platform::PrintInfo &info, const QList<CVColumn *> &columns);

float textExportWidthForColumn(const platform::PrintInfo &info, const CVColumn *column);
void setTextExportWidthForColumn(platform::PrintInfo &info, float width, const CVColumn *column);
void clearTextExportWidthsForAllColumns(platform::PrintInfo &info);

int columnHeaderPrintBehavior(const platform::PrintInfo &info);
void setColumnHeaderPrintBehavior(platform::PrintInfo &info, int behavior);
int pageHeaderPrintBehavior(const platform::PrintInfo &info);
void setPageHeaderPrintBehavior(platform::PrintInfo &info, int behavior);

} // namespace ext

Q_DECLARE_METATYPE(CVPrintingColumns)
