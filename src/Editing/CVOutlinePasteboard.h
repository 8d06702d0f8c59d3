#pragma once

#include "Editing/CVPasteboardTypes.h"
#include "Platform/AppKit/DragOperation.h"
#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CVItem;
class CVOutline;

namespace platform {
class AttributedString;
class Pasteboard;
class PasteboardOwner;
}

// Rows leaving and entering an outline through a pasteboard: written as row
// XML (with the attachments' files), the previous version's rows, rich and
// plain text; read from those and from whatever other programs offer (text,
// links, bookmarks, files) into new rows under a parent.
//
// Everything read comes from outside: row data is read into a temporary
// outline by the bounded readers before anything is inserted, so a refused
// paste inserts nothing and leaves the undo stack as it was.
class CVOutlinePasteboard {
public:
    // In the order a paste prefers them.
    static const QStringList &itemPastingTypes();
    static const QStringList &writablePasteboardTypes();

    // Where the types beside the row XML are promised: the shared
    // CVPasteboardOwner unless replaced. Without an owner every requested
    // type is written at once.
    static void setPromisingOwner(platform::PasteboardOwner *owner, const QStringList &writableTypes);
    static void useSharedPasteboardOwner();

    // Writes the rows (reduced to top rows, in outline order); true when one
    // of the writable types (or the previous version's structure) was asked for.
    static bool writeItemsToPasteboardTypes(CVOutline *outline, const QList<CVItem *> &items,
                                            platform::Pasteboard *pasteboard, const QStringList &types);

    // Row data read into new rows of the destination that belong to no tree
    // yet; nothing when the data does not read. Raises on what the reader raises.
    static std::optional<QList<platform::Ref<CVItem>>>
    itemsFromPasteboardData(const QByteArray &data, CVOutline *destination, bool discardStyles);
    // Reads and inserts the rows under parent at index; answers them.
    static QList<CVItem *> pasteItemsFromDataAsChildrenOfItemAtIndex(const QByteArray &data, CVItem *parent,
                                                                     qsizetype index, bool discardStyles);

    // Reads type (dragOperation: the drag's source mask, for drops) and
    // inserts the new rows under parent at index. Answers the new top rows,
    // empty when none was made.
    static QList<CVItem *> pasteItemsFromPasteboard(platform::Pasteboard *pasteboard,
                                                    std::optional<platform::DragOperationMask> dragOperation,
                                                    const QString &type, CVItem *parent, qsizetype index,
                                                    bool discardStyles);

    // The first pasting type the pasteboard offers, other programs' link
    // flavour counted as ours; null when none.
    static QString availablePastingType(const platform::Pasteboard &pasteboard);

    // Makes the rich text of the rows; replaced by tests to fail on purpose.
    using RichTextMaker = std::function<platform::AttributedString(const QList<CVItem *> &items, bool multiColumn)>;
    static void setRichTextMaker(RichTextMaker maker);
};
