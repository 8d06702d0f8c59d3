/*
 * Defines the texts the header declares: names under which notices are posted, keys for the
 * details they carry, and values that say which change took place. The header has to be included
 * here, because a const at namespace scope is local to its source file unless an extern
 * declaration comes first; without it, other files using these names would not link. C++ fixes no
 * order of initialisation between source files, so a static object elsewhere must not read these
 * strings while it is itself being built.
 */
#include "Model/CVOutlineNotifications.h"

const QString CVOutlineWillChangeNotification = QStringLiteral("CVOutlineWillChangeNotification");
const QString CVOutlineDidChangeNotification = QStringLiteral("CVOutlineDidChangeNotification");
const QString CVOutlineItemDidChangeNotification = QStringLiteral("CVOutlineItemDidChangeNotification");
const QString CVOutlineNoteDidChangeNotification = QStringLiteral("CVOutlineNoteDidChangeNotification");
const QString CVOutlineChildrenDidChangeNotification = QStringLiteral("CVOutlineChildrenDidChangeNotification");
const QString CVOutlineInsertedChildIndexesKey = QStringLiteral("insertedIndexes");
const QString CVOutlineRemovedChildIndexesKey = QStringLiteral("removedIndexes");

const QString CVOutlineChangeOperationKey = QStringLiteral("operation");
const QString CVOutlineChangeColumnIndexKey = QStringLiteral("columnIndex");
const QString CVOutlineChangeSourceIndexKey = QStringLiteral("sourceIndex");
const QString CVOutlineChangeDestinationIndexKey = QStringLiteral("destinationIndex");

// The texts follow no single pattern: some repeat the constant's own name and others, such as
// "addedOutlineColumn", do not. Compare with the constant, not with a text guessed from its name.
const QString CVOutlineChangeRootItem = QStringLiteral("changeRootItem");
const QString CVOutlineChangeAddColumn = QStringLiteral("addedOutlineColumn");
const QString CVOutlineChangeRemoveColumn = QStringLiteral("removedOutlineColumn");
const QString CVOutlineChangeMoveColumn = QStringLiteral("movedOutlineColumn");
const QString CVOutlineChangeBackgroundColor = QStringLiteral("didChangeBackgroundColor");
const QString CVOutlineChangeAlternateColor = QStringLiteral("didChangeAlternateColor");
const QString CVOutlineChangeGridColor = QStringLiteral("didChangeGridColor");
const QString CVOutlineChangedCompression = QStringLiteral("CVOutlineChangedCompression");
const QString CVOutlineChangeColumnType = QStringLiteral("changeColumnType");
const QString CVOutlineChangeTitle = QStringLiteral("CVOutlineChangeTitle");
const QString CVOutlineColumnDidChange = QStringLiteral("outlineColumnDidChange");
const QString CVOutlineColumnDidChangeStyle = QStringLiteral("CVOutlineColumnDidChangeStyle");
const QString CVColumnSortOrderChanged = QStringLiteral("CVColumnSortOrderChanged");
