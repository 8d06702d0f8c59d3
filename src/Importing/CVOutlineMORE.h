#pragma once

#include "Importing/CVImportLimits.h"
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
// file past the import bounds, or whose tables or texts reach past its end,
// is refused (NO) with a log line saying why. Topics whose level skips
// levels join the deepest row there is.
class CVOutlineMORE {
public:
    static constexpr qint64 MaxFileBytes = CVImportLimits::MaxFileBytes;
    static constexpr int MaxDepth = CVImportLimits::MaxDepth;
    static constexpr qsizetype MaxRows = CVImportLimits::MaxRows;
    // Clones copy whole subtrees (a clone of a row that holds clones of
    // itself doubles it), so their rows have a budget of their own.
    static constexpr qsizetype MaxClonedRows = 5000;

    // Starts queuing the outline's notifications and reads the wrapper's
    // contents into the outline's root row; NO for a file that is not a
    // MORE outline or is damaged.
    // A refused file past a bound sets failureReason to what a person is told.
    static bool loadMOREDocument(CVOutline *outline, platform::FileWrapper *wrapper, QString *failureReason = nullptr);
    static bool _loadMOREDocument(CVOutline *outline, const QByteArray &data, QString *failureReason);
    static bool _loadMOREDocument(CVOutline *outline, const QByteArray &data)
    {
        return _loadMOREDocument(outline, data, nullptr);
    }

    // A new rich text of escaped text in the base style; its pictures
    // become attachments of document, lowering the file's picture budget
    // (pixels left; none when null).
    static platform::Ref<CVTextStorage> _createTextStorageFromMOREEscapedString(const char *bytes, qsizetype length,
                                                                                 VSStyle *style,
                                                                                 CVDocumentInterface *document,
                                                                                 qint64 *pictureBudget = nullptr);
};
