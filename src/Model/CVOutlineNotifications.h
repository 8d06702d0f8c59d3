#pragma once

#include <QString>
#include <QtGlobal>

class CVItem;
class CVOutline;

// Notification names, userInfo keys and operations of the outline. The
// object of every one is the outline.
extern const QString CVOutlineWillChangeNotification;
extern const QString CVOutlineDidChangeNotification;
extern const QString CVOutlineItemDidChangeNotification;
extern const QString CVOutlineNoteDidChangeNotification;
extern const QString CVOutlineChildrenDidChangeNotification;

extern const QString CVOutlineChangeOperationKey;        // "operation"
extern const QString CVOutlineChangeColumnIndexKey;      // "columnIndex"
extern const QString CVOutlineChangeSourceIndexKey;      // "sourceIndex"
extern const QString CVOutlineChangeDestinationIndexKey; // "destinationIndex"
// On a children notice whose only changes since the row's last one were rows
// added: their places among the children now, ascending (QList<qsizetype>).
extern const QString CVOutlineInsertedChildIndexesKey; // "insertedIndexes"
// The same for rows removed: their places among the children of the row's
// last notice, ascending (QList<qsizetype>).
extern const QString CVOutlineRemovedChildIndexesKey; // "removedIndexes"

extern const QString CVOutlineChangeRootItem;
extern const QString CVOutlineChangeAddColumn;
extern const QString CVOutlineChangeRemoveColumn;
extern const QString CVOutlineChangeMoveColumn;
extern const QString CVOutlineChangeBackgroundColor;
extern const QString CVOutlineChangeAlternateColor;
extern const QString CVOutlineChangeGridColor;
extern const QString CVOutlineChangedCompression;
extern const QString CVOutlineChangeColumnType;
extern const QString CVOutlineChangeTitle;
extern const QString CVOutlineColumnDidChange;
extern const QString CVOutlineColumnDidChangeStyle;
extern const QString CVColumnSortOrderChanged;

// Said by a row just before it announces a child added at `index`, so that
// the notice (posted now or queued) carries the place.
void CVOutlineChildWasInsertedAt(CVOutline *outline, CVItem *parent, qsizetype index);
// The same for a child removed from `index`.
void CVOutlineChildWasRemovedAt(CVOutline *outline, CVItem *parent, qsizetype index);
