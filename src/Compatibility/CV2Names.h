#pragma once

#include "Model/CVColumnType.h"

#include <QString>

class CVSummary;

// Names the previous version's files give column types, summaries,
// alignments and checkbox states.

// Null for codes without a name (above 6).
QString cv2_stringForColumnType(int type);
// Raises NSInternalInconsistencyException "unknown column type '%1' in data file".
int cv2_columnTypeForString(const QString &name);

// "None", "Hidden" or "Calculated".
QString cv2_stringForSummaryClass(const CVSummary *summary, int columnType);
// Null for "None" and anything unknown.
const CVSummary *cv2_summaryClassForString(const QString &name, int columnType);

// Null for codes without a name.
QString CV2_NSStringFromTextAlignment(CVTextAlignment alignment);
// Unknown names give left.
CVTextAlignment CV2_NSTextAlignmentFromString(const QString &name);

// The previous version swapped checked and mixed; the mapping is its own inverse.
int CV2_CVPropertyListArchiveValueForItemState(int state);
int CV2_CVItemStateForPropertyListArchiveValue(int value);
