// Feeds arbitrary bytes to the outline's paste as each type it reads: no
// crash, every attachment character backed by an attachment, and a paste
// that makes no rows leaves the outline and the undo stack as they were.
#include "Editing/CVOutlinePasteboard.h"
#include "Extensions/URLExtensions.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

using platform::Pasteboard;
using platform::Ref;

namespace {

// Puts the input on a pasteboard as one type picked by its first byte, pastes it above a row
// already in the outline, and checks the result. The types come from a list built once, the
// outline's own pasting types plus three more. After the paste, whether it returned or threw, the
// attachment check walks the whole tree, and a paste that gave no rows must have left one row and
// nothing to undo. The undo manager belongs to a document shared by all inputs, so it is emptied
// before and after.
const QStringList &types()
{
    static const QStringList list = [] {
        QStringList all = CVOutlinePasteboard::itemPastingTypes();
        all << CVURLStringsPboardType << VSStyledTextStoragePboardType << CVMozURLMimeType;
        return all;
    }();
    return list;
}

// Checks the rows below the one given, not that row itself, and calls itself for each child;
// starting at the root therefore covers the whole outline. A column that gives no styled text for
// a row is passed over.
void checkAttachments(CVItem *row)
{
    CVOutline *outline = row->outline();
    for (const Ref<CVItem> &child : row->children()) {
        for (CVColumn *column : outline->columns()) {
            Ref<VSStyledTextStorage> text = child->attributedStringValueForColumn(column);
            if (!text)
                continue;
            const QString string = text->string();
            for (qsizetype i = 0; i < string.size(); ++i)
                if (string.at(i) == QChar(platform::AttachmentCharacter) && !text->attributedString().attachmentAtIndex(i))
                    std::abort();
        }
        checkAttachments(child.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_outline_paste";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static AttachmentTestDocument document;
    // The remainder keeps the index inside the list: with 10 types, a first byte of 23 picks index
    // 3.
    const QString &type = types()[qsizetype(data[0]) % types().size()];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({type}, nullptr);
    pasteboard->setDataForType(bytes, type);
    // Data declared under the Mozilla type is requested under the URL type instead; other types
    // are requested as declared.
    const QString pasted = type == CVMozURLMimeType ? CVURLDPboardType : type;

    Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    Ref<CVItem> kept = outline->newItem();
    outline->rootItem()->addChildItem(kept.get());
    // Adding the kept row may itself have been recorded for undo. Closing the open groups and
    // emptying the stack here means that a later canUndo can only come from the paste.
    platform::UndoManager::endTopLevelGroupings();
    document.undoManager()->removeAllActions();
    QList<CVItem *> rows;
    try {
        // If this throws, rows keeps its empty value, so the check for an unchanged outline
        // applies to a failed paste as well.
        document.step([&] { rows = CVOutlinePasteboard::pasteItemsFromPasteboard(pasteboard.get(), std::nullopt, pasted,
                                                                                  outline->rootItem(), 0, false); });
    } catch (const platform::Exception &) {
        // The exception may have cut the step short, so groups still open are closed before the
        // undo stack is examined.
        platform::UndoManager::endTopLevelGroupings();
    }
    checkAttachments(outline->rootItem());
    // The one child expected is the kept row.
    if (rows.isEmpty() && (outline->rootItem()->children().size() != 1 || document.undoManager()->canUndo()))
        std::abort();
    document.undoManager()->removeAllActions();
    outline->invalidate();
    return 0;
}
