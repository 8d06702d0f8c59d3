#pragma once

#include "Model/CVColumn.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QList>

// The system's additions to the page set-up: which columns print, the width
// of each column in plain-text export, and how column and page headers print.
// Everything lives in the print info's dictionary. These sit with the model
// rather than in Extensions because they name columns.
using CVPrintingColumns = QList<platform::Ref<CVColumn>>;

class QLocale;

namespace ext {

extern const QString CVPrintingColumnsKey;             // "CVPrintingColumns"
extern const QString CVTextExportWidthKeyPrefix;       // "CVTextExportWidth:" + column identifier
extern const QString CVColumnHeaderPrintBehaviorKey;   // "CVColumnHeaderPrintBehavior"
extern const QString CVPageHeaderPrintBehaviorKey;     // "CVPageHeaderPrintBehavior"
inline constexpr float CVDefaultTextExportWidth = 40;

// Once per process: not centred, automatic pagination both ways, 36-point
// margins, and the paper of the user's locale for new documents.
void setupSharedPrintInfo();
// The paper a locale prints on: US Letter where it is the custom, A4 elsewhere.
void setPaperForLocale(platform::PrintInfo &info, const QLocale &locale);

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

// Appends a column (twice if asked twice); removing takes every occurrence.
void addToPrintingColumns(platform::PrintInfo &info, CVColumn *column);
void removeFromPrintingColumns(platform::PrintInfo &info, CVColumn *column);

// The print options; each lives under a key named like its accessor's
// constant and reads as its default when absent.
extern const QString CVPrintAlternateRowColorsKey;          // "CVPrintAlternateRowColors", default true
extern const QString CVShouldPrintOtherBackgroundColorsKey; // "CVShouldPrintOtherBackgroundColors", default true
extern const QString CVPrintScopeKey;                       // "CVPrintScope": 0 all rows, 1 the selected rows
extern const QString CVPrintFoldedKey;                      // "CVPrintFolded"
extern const QString CVScaleDocumentToFitPageWidthKey;      // "CVScaleDocumentToFitPageWidth"
extern const QString CVStatusFilterMaskKey;                 // "CVStatusFilterMask": bit 1 << state leaves such rows out
extern const QString CVItemExpansionKey;                    // "CVItemExpansion": 0 as shown, 1 all expanded, 2 all collapsed
extern const QString CVNoteExpansionKey;                    // "CVNoteExpansion": 0 as shown, 1 all shown, 2 none
extern const QString CVHideHandlesKey;                      // "CVHideHandles"
extern const QString CVFlattenRowIndentationKey;            // "CVFlattenRowIndentation"

bool printAlternateRowColors(const platform::PrintInfo &info);
void setPrintAlternateRowColors(platform::PrintInfo &info, bool flag);
bool printOtherBackgroundColors(const platform::PrintInfo &info);
void setPrintOtherBackgroundColors(platform::PrintInfo &info, bool flag);
unsigned printScope(const platform::PrintInfo &info);
void setPrintScope(platform::PrintInfo &info, unsigned scope);
bool printFolded(const platform::PrintInfo &info);
void setPrintFolded(platform::PrintInfo &info, bool flag);
bool scaleDocumentToFitPageWidth(const platform::PrintInfo &info);
// Whether the user chose either way (the printing view fits wide outlines otherwise).
bool hasScaleDocumentToFitPageWidth(const platform::PrintInfo &info);
void setScaleDocumentToFitPageWidth(platform::PrintInfo &info, bool flag);
// Whether an outline of that width prints shrunk to the printable width: as
// the user chose; without a choice, when it is wider and nobody set a scale
// (a scale the user typed is a choice of its own). Printing and the
// window's page-width guides both ask this.
bool fitsPageWidth(const platform::PrintInfo &info, double totalColumnWidth, double printableWidth);
unsigned statusFilterMask(const platform::PrintInfo &info);
void setStatusFilterMask(platform::PrintInfo &info, unsigned mask);
unsigned itemExpansion(const platform::PrintInfo &info);
void setItemExpansion(platform::PrintInfo &info, unsigned expansion);
unsigned noteExpansion(const platform::PrintInfo &info);
void setNoteExpansion(platform::PrintInfo &info, unsigned expansion);
bool hideHandles(const platform::PrintInfo &info);
void setHideHandles(platform::PrintInfo &info, bool flag);
bool flattenRowIndentation(const platform::PrintInfo &info);
void setFlattenRowIndentation(platform::PrintInfo &info, bool flag);
// The print scale; 1 when absent, and when the stored one could not scale anything.
float scale(const platform::PrintInfo &info);
// Whether two print infos differ at most in where the pages end and how
// they are coloured: paper, orientation, margins, scale, fitting to the
// width, row colours. Rows are measured the same for both.
bool differsAtMostInPageGeometry(const platform::PrintInfo &a, const platform::PrintInfo &b);

} // namespace ext

Q_DECLARE_METATYPE(CVPrintingColumns)
