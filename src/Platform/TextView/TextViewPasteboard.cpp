// The pasteboard and continuous spelling of the text view.
#include "Platform/TextView/TextView.h"

#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/HTMLImport.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/RTFDocument.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Platform/TextView/TypingUndoCoalescer.h"

#include <algorithm>

namespace platform {

// ---- Pasteboard ----

QStringList TextView::readablePasteboardTypes() const
{
    // The order is the order of preference: reading takes the first type that works, so richer
    // formats come first and the plain string last.
    QStringList types;
    if (m_richText) {
        types += TextPasteboardFormats::readableTypes();
        if (m_importsGraphics)
            types.append(RTFDPboardType);
        types.append(RTFPboardType);
        types.append(HTMLPboardType);
    }
    types.append(StringPboardType);
    return types;
}

// HTML is read but not among the types listed here; a rich view writes RTF and plain text, and
// RTFD only when it takes graphics.
QStringList TextView::writablePasteboardTypes() const
{
    QStringList types;
    if (m_richText) {
        types += TextPasteboardFormats::writableTypes();
        if (m_importsGraphics)
            types.append(RTFDPboardType);
        types.append(RTFPboardType);
    }
    types.append(StringPboardType);
    return types;
}

QStringList TextView::acceptableDragTypes() const
{
    QStringList types = readablePasteboardTypes();
    // Relies on the plain string being the last entry. RTF, HTML, string becomes RTF, HTML, file
    // names, string, so dropped files are preferred over a bare string but not over rich text.
    types.insert(types.size() - 1, FilenamesPboardType);
    return types;
}

std::optional<AttributedString> TextView::attributedStringFromPasteboardType(const Pasteboard &pasteboard,
                                                                             const QString &type)
{
    if (type == FilenamesPboardType) {
        // Files arrive as their paths, one per line, in the typing attributes; their contents are
        // not opened.
        const QStringList paths = pasteboard.propertyListForType(type).toStringList();
        if (paths.isEmpty())
            return std::nullopt;
        return AttributedString(paths.join(u'\n'), m_typingAttributes);
    }
    // A view without rich text reads the plain string whatever type was asked for. A null string
    // means there is none, while an empty one still counts as text.
    if (type == StringPboardType || !m_richText) {
        const QString string = pasteboard.stringForType(StringPboardType);
        if (string.isNull())
            return std::nullopt;
        return AttributedString(string, m_typingAttributes);
    }
    std::optional<AttributedString> text;
    // A registered reader goes before the built-in formats, so it can take over even RTF or HTML.
    // A type nobody knows leaves text without a value.
    if (auto reader = TextPasteboardFormats::readerForType(type))
        text = reader(pasteboard, type, m_storage.get());
    else if (type == RTFDPboardType)
        text = attributedStringWithRTFDDocumentAttributes(pasteboard.dataForType(type));
    else if (type == RTFPboardType)
        text = attributedStringWithRTFDocumentAttributes(pasteboard.dataForType(type));
    else if (type == HTMLPboardType)
        text = attributedStringWithHTMLDocumentAttributes(pasteboard.dataForType(type)); // never loads resources
    if (text && !m_importsGraphics && text->containsAttachments()) {
        // A view without graphics takes the text around them.
        MutableAttributedString plain(*text);
        // Runs backward so a deletion does not shift positions still to be visited: with
        // attachments at 2 and 5, removing 5 leaves 2 where it was.
        for (qsizetype i = plain.length() - 1; i >= 0; --i)
            if (plain.string().at(i) == QChar(AttachmentCharacter))
                plain.deleteCharactersInRange(Range(i, 1));
        text = plain;
    }
    return text;
}

bool TextView::readSelectionFromPasteboardType(const Pasteboard &pasteboard, const QString &type)
{
    // Asked before anything is decoded; not found means the user may not change the text here.
    const Range range = rangeForUserTextChange();
    if (range.isNotFound())
        return false;
    std::optional<AttributedString> text = attributedStringFromPasteboardType(pasteboard, type);
    if (!text)
        return false;
    return replaceRangeWithAttributedStringAsUserChange(range, *text);
}

bool TextView::readSelectionFromPasteboard(const Pasteboard &pasteboard)
{
    const QStringList held = pasteboard.types();
    // A type that is present but cannot be read or inserted does not end the search; the next one
    // is tried.
    for (const QString &type : readablePasteboardTypes())
        if (held.contains(type) && readSelectionFromPasteboardType(pasteboard, type))
            return true;
    return false;
}

bool TextView::writeSelectionToPasteboardTypes(Pasteboard &pasteboard, const QStringList &types)
{
    // Returning before the types are declared leaves the pasteboard untouched when nothing is
    // selected.
    if (!m_storage || m_selectedRange.length == 0 || types.isEmpty())
        return false;
    pasteboard.declareTypesOwner(types, nullptr);
    bool wrote = false;
    // The call must stay on the left of ||. The other way round, the first success would skip the
    // remaining types, which have already been declared.
    for (const QString &type : types)
        wrote = writeSelectionToPasteboardType(pasteboard, type) || wrote;
    return wrote;
}

bool TextView::writeSelectionToPasteboardType(Pasteboard &pasteboard, const QString &type)
{
    const Range range = m_selectedRange;
    if (type == StringPboardType)
        return pasteboard.setStringForType(m_storage->string().mid(range.location, range.length), type);
    // As with reading, a registered writer goes before the built-in RTF and RTFD.
    if (auto writer = TextPasteboardFormats::writerForType(type))
        return writer(pasteboard, type, m_storage.get(), range);
    if (type == RTFPboardType)
        return pasteboard.setDataForType(RTFFromRangeDocumentAttributes(m_storage->attributedString(), range), type);
    if (type == RTFDPboardType)
        return pasteboard.setDataForType(RTFDFromRangeDocumentAttributes(m_storage->attributedString(), range), type);
    return false;
}

void TextView::copy()
{
    // The composition is turned into real text first, so unrecorded characters are not what gets
    // copied.
    if (hasMarkedText())
        unmarkText();
    writeSelectionToPasteboardTypes(*Pasteboard::generalPasteboard(), writablePasteboardTypes());
}

void TextView::cut()
{
    if (hasMarkedText())
        unmarkText();
    // Permission is checked before the pasteboard is written, so a cut that may not delete does
    // not replace what was copied earlier.
    if (m_selectedRange.length == 0 || rangeForUserTextChange().isNotFound())
        return;
    // The text is deleted only if at least one type was written, so a failed write does not lose
    // it.
    if (writeSelectionToPasteboardTypes(*Pasteboard::generalPasteboard(), writablePasteboardTypes()))
        deleteRange(m_selectedRange, false);
}

void TextView::paste()
{
    readSelectionFromPasteboard(*Pasteboard::generalPasteboard());
}

void TextView::pasteAsPlainText()
{
    readSelectionFromPasteboardType(*Pasteboard::generalPasteboard(), StringPboardType);
}

// ---- Spelling ----

void TextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    // Set before the check, which returns at once while the flag is off.
    m_continuousSpellChecking = enabled;
    if (enabled) {
        checkSpellingOfText();
    } else {
        // Cancels the pending check and forgets its range, then takes the existing marks off the
        // whole text.
        m_spellCheck->cancel();
        m_spellDirty = Range::notFound();
        if (m_layoutManager)
            m_layoutManager->removeTemporaryAttributeForCharacterRange(SpellingStateAttributeName,
                                                                       Range(0, m_storage ? m_storage->length() : 0));
        update();
    }
}

void TextView::scheduleSpellCheck(Range editedRange)
{
    if (!m_continuousSpellChecking || !m_storage)
        return;
    const qsizetype length = m_storage->length();
    const qsizetype start = std::clamp<qsizetype>(editedRange.location, 0, length);
    // With 10 characters, an edited Range(8, 5) is cut to Range(8, 2).
    const Range edited(start, std::clamp<qsizetype>(editedRange.length, 0, length - start));
    // Widened to whole paragraphs, because an edit can join or split words beyond the edited
    // characters.
    const Range paragraphs = m_storage->attributedString().paragraphRangeForRange(edited);
    // Edits made before the deferred check runs gather into one range, including what lies
    // between: 0 to 10 and 50 to 60 become 0 to 60.
    m_spellDirty = m_spellDirty.isNotFound() ? paragraphs : m_spellDirty.unionWith(paragraphs);
    m_spellCheck->schedule();
}

void TextView::checkSpellingOfText()
{
    if (m_storage)
        checkSpellingInRange(Range(0, m_storage->length()));
}

void TextView::checkSpellingInRange(Range range)
{
    // Cleared before the early returns, so a check that cannot run leaves no old range behind.
    m_spellDirty = Range::notFound();
    if (!m_continuousSpellChecking || !m_layoutManager)
        return;
    SpellChecker *checker = SpellChecker::sharedSpellChecker();
    if (!checker)
        return;
    const qsizetype length = m_storage->length();
    // The range may come from before later edits, so it is fitted to the current length.
    range.location = std::clamp<qsizetype>(range.location, 0, length);
    range.length = std::clamp<qsizetype>(range.length, 0, length - range.location);
    // Old marks go first, so a corrected word loses its mark.
    m_layoutManager->removeTemporaryAttributeForCharacterRange(SpellingStateAttributeName, range);
    const QString text = m_storage->string().mid(range.location, range.length);
    // The word being typed is not judged until the caret leaves it.
    const bool typing = m_selectedRange.length == 0 && (hasFocus() || m_coalescer->isCoalescing());
    // Counted from the start of the checked text, as the found ranges are. A caret before that
    // text gives a negative value, which matches no word.
    const qsizetype caret = m_selectedRange.location - range.location;
    qsizetype offset = 0;
    // Bounded: a pathological text cannot keep the event loop busy for ever.
    for (int words = 0; offset < text.size() && words < 100000; ++words) {
        const Range found = checker->checkSpellingOfStringStartingAt(text, offset);
        // Stops when nothing more is found, and also on a result that is empty or lies before
        // offset, which would keep the loop from advancing.
        if (found.isNotFound() || found.length == 0 || found.location < offset)
            break;
        // Both ends count as touching the word: for one at 4 with length 3, a caret at 7, just
        // behind its last letter, still leaves it unmarked.
        if (!(typing && found.location <= caret && caret <= found.end()))
            m_layoutManager->addTemporaryAttributeValueForCharacterRange(
                SpellingStateAttributeName, 1, Range(found.location + range.location, found.length));
        offset = found.end();
    }
    update();
}

} // namespace platform
