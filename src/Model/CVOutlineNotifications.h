#pragma once

#include <QString>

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
