// Feeds arbitrary pasteboard data to the rich text view and the outline's
// field editor as links, bookmark lists, URL lists and HTML: whatever reads
// must leave a text whose attachment characters all carry an attachment.
#include "Editing/CVOutlineFieldEditor.h"
#include "Editing/CVPasteboardTypes.h"
#include "Editing/CVTextView.h"
#include "Extensions/URLExtensions.h"
#include "Model/AttachmentTestDocument.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

using platform::Pasteboard;
using platform::Ref;

namespace {

// Maps any selector to one of the six types by remainder. It returns a reference into a static
// array, so the caller may keep it.
const QString &typeFor(uint8_t selector)
{
    static const QString types[] = {
        Safari_BookmarkDictionaryListPboardType, PXDictionaryBookmarkPasteboardType,
        CVURLDPboardType, CVURLStringsPboardType, platform::URLPboardType, platform::HTMLPboardType,
    };
    return types[selector % (sizeof(types) / sizeof(types[0]))];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_text_view_paste";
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
    // The two views are built on the first input and reused, so each run must hand them a new text
    // and take it away again at the end.
    static CVTextView notes;
    static CVOutlineFieldEditor editor;
    // The initialiser of this static runs once, which sets up both views on the first input only.
    static const bool ready = [] {
        for (CVTextView *view : {&notes, static_cast<CVTextView *>(&editor)}) {
            view->setRichText(true);
            view->setImportsGraphics(true);
            view->resize(200, 60);
        }
        editor.setFieldEditor(true);
        return true;
    }();
    (void)ready;

    // The low bit of the first byte picks the view and the other seven bits the type. A first byte
    // of 9 selects the field editor, and 9 >> 1 = 4 gives the URL type.
    const QString &type = typeFor(data[0] >> 1);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // A pasteboard with a name of its own keeps the runs apart from each other and from the
    // clipboard.
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({type}, nullptr);
    // This one type is put on the pasteboard as a string, the others as raw bytes.
    if (type == CVURLDPboardType)
        pasteboard->setStringForType(QString::fromUtf8(bytes), type);
    else
        pasteboard->setDataForType(bytes, type);

    CVTextView &view = (data[0] & 1) ? static_cast<CVTextView &>(editor) : notes;
    Ref<CVTextStorage> text = document.text(QStringLiteral("before after"));
    view.replaceTextStorage(text.get());
    // An empty selection at 7, just after "before " and ahead of "after", so that pasted content
    // lands between existing characters.
    view.setSelectedRange(platform::Range(7, 0));
    try {
        document.step([&] { view.readSelectionFromPasteboardType(*pasteboard, type); });
    } catch (const platform::Exception &) {
        // Refusals are reported as exceptions by some readers; the text must still hold together.
    }
    // Checked after a refusal too, since a reader may have changed the text before it threw.
    const QString string = text->string();
    for (qsizetype i = 0; i < string.size(); ++i)
        if (string.at(i) == QChar(platform::AttachmentCharacter) && !text->attributedString().attachmentAtIndex(i))
            std::abort();
    // The view outlives this run, so it is moved to another text before the tested one goes out of
    // scope.
    view.replaceTextStorage(document.text().get());
    // The document is static as well; its undo actions are dropped so that they do not build up or
    // carry over to the next input.
    document.undoManager()->removeAllActions();
    return 0;
}
