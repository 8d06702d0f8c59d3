#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class CVColumn;
class CVItem;
class CVOutline;
struct CV2ArchiveExtras;

namespace platform {
class Pasteboard;
}

extern const QString CV2ItemPboardType;    // "CVItemPboardType"
extern const QString CV2OutlinePboardType; // "CVOutlinePboardType"

// The previous major version's documents: one property-list dictionary for
// the outline's structure and one nested dictionary per row. Read (file
// versions 1 to 6) into an outline, written from one, and used as the two row
// pasteboard types of that version.
//
// Loading expects a fresh outline and replaces its columns and rows. A file
// that cannot be read at all (not a property list, not a dictionary, a
// refused version, an unknown column type) raises platform::Exception with a
// message for the user; anything smaller that is wrong (a value of the wrong
// type, an unknown key, a cell that does not read) is skipped and logged.
class CV2OutlineArchive {
public:
    static constexpr int latestVersion = 6;

    // Bytes of an XML, old-style text or binary property list. Answers whether
    // the file came from an older version than the latest.
    static bool loadArchiveData(CVOutline *outline, const QByteArray &data, CV2ArchiveExtras *extras = nullptr);
    static bool loadArchivePropertyList(CVOutline *outline, const QVariant &propertyList,
                                        CV2ArchiveExtras *extras = nullptr);

    // The whole document, and the XML property list of it (empty with an error when it cannot be written).
    static platform::PropertyListDictionary archivePropertyList(CVOutline *outline, const CV2ArchiveExtras *extras = nullptr);
    static QByteArray archiveData(CVOutline *outline, const CV2ArchiveExtras *extras = nullptr, QString *error = nullptr);
    // Every top-level key but "Root Item".
    static platform::PropertyListDictionary structurePropertyList(CVOutline *outline, const CV2ArchiveExtras *extras = nullptr);
    static void addStructureToPropertyList(CVOutline *outline, platform::PropertyListDictionary &propertyList,
                                           const CV2ArchiveExtras *extras = nullptr);

    static platform::PropertyListDictionary archivePropertyListForColumn(CVColumn *column);
    static platform::PropertyListDictionary archivePropertyListForItemWithColumns(CVItem *item, const QList<CVColumn *> &columns);

    // The rows' dictionaries (CV2ItemPboardType) and the structure
    // (CV2OutlinePboardType), set on a pasteboard whose types the caller declared.
    static QVariantList itemsPropertyList(const QList<CVItem *> &items);
    static void writeItemsToPasteboard(const QList<CVItem *> &items, platform::Pasteboard *pasteboard);
    // The pasted rows become the children of the outline's root. False (logged)
    // when the pasteboard holds no legacy rows or structure.
    static bool loadFromPasteboard(CVOutline *outline, platform::Pasteboard *pasteboard, CV2ArchiveExtras *extras = nullptr);
    static bool loadFromPasteboardPropertyLists(CVOutline *outline, const QVariant &structure, const QVariant &items,
                                                CV2ArchiveExtras *extras = nullptr);
};
