#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QList>

class CVDocumentInterface;
class CVOutline;
class CVTextStorage;
class VSStyle;

namespace platform {
class FileWrapper;
}

// Reads an outline of the classic MORE program: its data fork's topic and
// comment tables, escaped Mac OS Roman text with font sizes, colours and
// super- and subscripts, pictures (QuickDraw data, drawn into image
// attachments of the outline's document), and clones of earlier topics.
// Whatever a resource fork held does not reach a Linux file system and is
// not looked for.
//
// Outside input: every offset and length is checked against the file; a
// file past the bounds below, or whose tables or texts reach past its end,
// is refused (NO) with a log line saying why.
class CVOutlineMORE {
public:
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    // Rows nest no deeper: deeper topics join the deepest row at this depth.
    static constexpr int MaxDepth = 256;
    static constexpr qsizetype MaxRows = 500000;
    // Clones copy whole subtrees (a clone of a row that holds clones of
    // itself doubles it), so their rows have a budget of their own.
    static constexpr qsizetype MaxClonedRows = 5000;

    // Starts queuing the outline's notifications and reads the wrapper's
    // contents into the outline's root row; NO for a file that is not a
    // MORE outline or is damaged.
    static bool loadMOREDocument(CVOutline *outline, platform::FileWrapper *wrapper);
    static bool _loadMOREDocument(CVOutline *outline, const QByteArray &data);

    // A new rich text of escaped text in the base style; its pictures
    // become attachments of document, lowering the file's picture budget
    // (pixels left; none when null).
    static platform::Ref<CVTextStorage> _createTextStorageFromMOREEscapedString(const char *bytes, qsizetype length,
                                                                                 VSStyle *style,
                                                                                 CVDocumentInterface *document,
                                                                                 qint64 *pictureBudget = nullptr);
};
