// The XML of styled text.

#include "Varn/Style/VSStyledTextStorage.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/TextAttachment.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"
#include "Varn/Style/VSStyledTextAttachmentCoder.h"
#include "Varn/Style/VSXMLAttachmentPlaceholder.h"

#include <QVarLengthArray>

using platform::AttributeDictionary;
using platform::Range;
using platform::Ref;
using platform::TextAttachment;

const QString VSStyledTextStorage::NewXMLElementName = QStringLiteral("text");
// Only read, since appendXML writes the new name; meeting it makes loose text count as content.
const QString VSStyledTextStorage::OldXMLElementName = QStringLiteral("rich-text");
const QString VSStyledTextStorage::LiteralStringXMLElementName = QStringLiteral("lit");
const QString VSStyledTextStorage::RunXMLElementName = QStringLiteral("run");
const QString VSStyledTextStorage::AttachmentXMLElementName = QStringLiteral("cell");

namespace {

// The index must lie inside the text. The character is tested first, so ordinary characters cost
// no attribute look-up and an attachment attribute on one of them is ignored. An attachment
// character without the attribute gives null and is then written as literal text.
Ref<TextAttachment> attachmentAt(const VSStyledTextStorage &storage, qsizetype index)
{
    if (storage.string().at(index) != QChar(platform::AttachmentCharacter))
        return {};
    return storage.attributeAtIndex(platform::AttachmentAttributeName, index).value<Ref<TextAttachment>>();
}

// Empty text counts as whitespace too, as the loop finds nothing against it.
bool isWhitespace(const QString &text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// A piece of a run waiting for the run's style. For an attachment the text is the single
// attachment character; for plain text the attachment is null.
struct Segment {
    QString text;
    Ref<TextAttachment> attachment;
};

// Builds the attributed string of one text element that the cursor has already entered. The pieces
// of a run are collected first and appended once its children are all read, because only then is
// its style known. The pointers are borrowed and must stay valid until read() returns; m_string
// grows across runs, so one reader serves one element.
class TextReader {
public:
    TextReader(VFXMLCursor *cursor, VSStyleContext *context, VSStyledTextStorageAttachments *attachments,
               VSStyledTextAttachmentCoder *coder, bool discardStyles, bool oldFormat)
        : m_cursor(cursor), m_context(context), m_attachments(attachments), m_coder(coder),
          m_discardStyles(discardStyles), m_oldFormat(oldFormat)
    {
    }

    platform::AttributedString read()
    {
        while (!m_cursor->nextChild().isNull()) {
            const VFXMLNode &child = m_cursor->currentChild();
            if (child.isElement() && child.element()->name() == VSStyledTextStorage::RunXMLElementName) {
                m_cursor->openElement();
                readRun();
                m_cursor->closeElement();
            } else if (child.isString()) {
                takeLooseText(child.string(), {});
            } else {
                // An element other than a run adds no characters, and the loop goes on with the
                // next child.
                VFXMLRejectElement(m_cursor);
            }
        }
        return m_string;
    }

private:
    // Text outside <lit> counts only in the former format, whose whitespace was kept.
    // A run mostly holds one literal: no table for it.
    using Segments = QVarLengthArray<Segment, 2>;

    // With segments the text joins the run being read and gets its style later; with null,
    // directly under the text element, it is appended at once without attributes.
    void takeLooseText(const QString &text, Segments *segments)
    {
        if (m_oldFormat) {
            if (segments)
                segments->push_back(Segment{text, {}});
            else
                append(text, {}, {});
        } else if (!isWhitespace(text)) {
            platform::log(QStringLiteral("Ignoring text outside a literal string at %1").arg(m_cursor->currentPath()));
        }
    }

    // Leaves m_string alone until every child of the run is read. The caller opens the run element
    // before and closes it after.
    void readRun()
    {
        Ref<VSStyle> style;
        // Kept apart from style, which stays null when styles are discarded: a second style
        // element is rejected in either case, so the first one decides.
        bool sawStyle = false;
        Segments segments;
        while (!m_cursor->nextChild().isNull()) {
            const VFXMLNode &child = m_cursor->currentChild();
            if (child.isString()) {
                takeLooseText(child.string(), &segments);
                continue;
            }
            VFXMLElement *element = child.element();
            const QString name = element ? element->name() : QString();
            if (name == VSStyledTextStorage::LiteralStringXMLElementName) {
                QString text;
                // Joins the string children, so a literal split into "ab" and "cd" reads as
                // "abcd". Elements nested in it add nothing, and whitespace is taken as it stands.
                for (const VFXMLNode &node : element->children()) {
                    if (node.isString())
                        text += node.string();
                }
                segments.push_back(Segment{text, {}});
            } else if (name == VSStyledTextStorage::AttachmentXMLElementName) {
                m_cursor->openElement();
                // The cell is entered first, so the coder starts at its contents. Without a coder
                // the element goes into a placeholder, which appendXML can write again later.
                Ref<TextAttachment> attachment =
                    m_coder ? m_coder->readAttachmentFromXMLCursor(m_cursor, m_attachments)
                            : Ref<TextAttachment>(platform::make<VSXMLAttachmentPlaceholder>(element));
                m_cursor->closeElement();
                // When the coder gives no attachment the whole cell is dropped, so no attachment
                // character is left standing without its attachment.
                if (attachment)
                    segments.push_back(Segment{QString(QChar(platform::AttachmentCharacter)), attachment});
            } else if (name == VSStyle::XMLElementName && !sawStyle) {
                sawStyle = true;
                // The element is passed over without being entered, so no style is made in the
                // context.
                if (m_discardStyles)
                    continue;
                style = platform::make<VSStyle>(m_context);
                m_cursor->openElement();
                style->loadXML(m_cursor);
                m_cursor->closeElement();
            } else {
                VFXMLRejectElement(m_cursor);
            }
        }
        // The style covers the whole run even when its element follows the literals. The segments
        // of a run share one style object, and a run without a style carries no style attribute.
        AttributeDictionary attributes;
        if (style)
            attributes = attributes.withValue(VSStyleAttributeName, QVariant::fromValue(style));
        for (const Segment &segment : segments)
            append(segment.text, attributes, segment.attachment);
    }

    void append(const QString &text, const AttributeDictionary &attributes, const Ref<TextAttachment> &attachment)
    {
        // An empty literal adds nothing, so the length test below still finds the first piece that
        // has characters.
        if (text.isEmpty())
            return;
        // The attachment goes into a copy, so the run's next segment does not inherit it.
        AttributeDictionary a = attributes;
        if (attachment)
            a = a.withValue(platform::AttachmentAttributeName, QVariant::fromValue(attachment));
        // The first run (every plain cell's only one) is the whole text: set, not spliced in.
        if (m_string.length() == 0)
            m_string.setStringWithAttributes(text, a);
        else
            m_string.appendAttributedString(platform::AttributedString(text, a));
    }

    VFXMLCursor *m_cursor;
    VSStyleContext *m_context;
    VSStyledTextStorageAttachments *m_attachments;
    VSStyledTextAttachmentCoder *m_coder;
    bool m_discardStyles;
    bool m_oldFormat;
    platform::MutableAttributedString m_string;
};

} // namespace

void VSStyledTextStorage::addXMLWhitespaceBehaviors(VFXMLWhitespaceBehavior *behavior)
{
    behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, LiteralStringXMLElementName);
    // In the former format text directly inside the element is content, whitespace included. The
    // new element is not listed, since whitespace between its children means nothing.
    behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, OldXMLElementName);
    // Style values are text too: a font name is not trimmed.
    behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("value"));
    behavior->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("attribute"));
}

// Walks the text in two levels: the outer loop finds stretches of one style and writes a run for
// each, the inner loop cuts a stretch into cells and literals. Both move start, i and end forward
// only, so characters come out in text order.
void VSStyledTextStorage::appendXML(VFXMLDocument *document, VSStyledTextAttachmentCoder *coder) const
{
    document->pushElement(NewXMLElementName);
    document->markTopElementHoldsElementsOnly();
    const QString &text = string();
    const qsizetype length = text.size();
    qsizetype start = 0;
    while (start < length) {
        // One run per stretch of one style, however the other attributes split it.
        Range range;
        // Comparing pointers is enough because equal styles in a storage are one object. With
        // ranges 0 to 4 and 4 to 7 of one style and 7 to 10 of another, end grows from 4 to 7 and
        // two runs are written, 0 to 7 and 7 to 10.
        VSStyle *const style = _runStyleAtIndex(start, &range);
        qsizetype end = range.location + range.length;
        while (end < length) {
            if (_runStyleAtIndex(end, &range) != style)
                break;
            end = range.location + range.length;
        }
        document->pushElement(RunXMLElementName);
        document->markTopElementHoldsElementsOnly();
        // A run without local values gets no style element, so it reads back without a style
        // attribute and takes its look from the base style.
        if (style && !style->isEmpty())
            style->appendXML(document);
        qsizetype i = start;
        while (i < end) {
            if (Ref<TextAttachment> attachment = attachmentAt(*this, i)) {
                const bool placeholder = dynamic_cast<VSXMLAttachmentPlaceholder *>(attachment.get());
                // An attachment the coder declines leaves neither cell nor character, so the text
                // read back is one character shorter there. Placeholders skip this question, as
                // they write themselves. Without a coder other attachments are still written, as
                // empty cells that keep their place.
                if (!placeholder && coder && !coder->writesAttachment(attachment.get())) {
                    ++i;
                    continue;
                }
                document->pushElement(AttachmentXMLElementName);
                if (auto *placeholder = dynamic_cast<VSXMLAttachmentPlaceholder *>(attachment.get()))
                    placeholder->appendXML(document);
                else if (coder)
                    coder->appendXMLForAttachment(attachment.get(), document);
                document->popElement();
                ++i;
                continue;
            }
            // Only the attachment character can hold an attachment.
            qsizetype j = i + 1;
            // Position i is known to hold no attachment, so the search starts after it and each
            // literal has at least one character. An attachment character without an attachment
            // stays in the literal: with a bare one at 2 and a real one at 4, the literal from 0
            // covers four characters.
            while (j < end) {
                j = text.indexOf(QChar(platform::AttachmentCharacter), j);
                // The search runs over the whole text, so a hit at or beyond end belongs to a
                // later run and counts as none.
                if (j < 0 || j >= end) {
                    j = end;
                    break;
                }
                if (attachmentAt(*this, j))
                    break;
                ++j;
            }
            document->appendElementContainingString(LiteralStringXMLElementName, text.mid(i, j - i));
            i = j;
        }
        document->popElement();
        start = end;
    }
    document->popElement();
}

bool VSStyledTextStorage::canCreateFromNextChildXML(VFXMLCursor *cursor)
{
    // Peeking leaves the cursor where it is, so callers can test first and then read the same
    // child.
    const VFXMLNode next = cursor->peekNextChild();
    return next.isElement()
        && (next.element()->name() == NewXMLElementName || next.element()->name() == OldXMLElementName);
}

platform::AttributedString VSStyledTextStorage::attributedStringFromNextChildXML(
    VFXMLCursor *cursor, VSStyleContext *context, VSStyledTextStorageAttachments *attachments,
    VSStyledTextAttachmentCoder *coder, bool discardStyles)
{
    // Checked before the cursor moves; raising leaves the function, so the code below can count on
    // a text element being next.
    if (!canCreateFromNextChildXML(cursor))
        platform::Exception::raise(VFXMLLoadError,
                                   QStringLiteral("Expected a styled text element at %1.").arg(cursor->currentPath()));
    // This step also makes the element the current child, which openElement then enters, so it has
    // to come first.
    const bool oldFormat = cursor->nextChildElement()->name() == OldXMLElementName;
    cursor->openElement();
    platform::AttributedString string = TextReader(cursor, context, attachments, coder, discardStyles, oldFormat).read();
    cursor->closeElement();
    return string;
}

// Has to run before the attachments list is written, because that list names only files already in
// the folder.
void VSStyledTextStorage::gatherAttachmentsIntoFileWrapper(platform::FileWrapper *fileWrapper) const
{
    if (!fileWrapper || !fileWrapper->isDirectory())
        return;
    const QString &text = string();
    for (qsizetype i = text.indexOf(QChar(platform::AttachmentCharacter)); i >= 0;
         i = text.indexOf(QChar(platform::AttachmentCharacter), i + 1)) {
        const Ref<TextAttachment> attachment = attachmentAt(*this, i);
        const Ref<platform::FileWrapper> wrapper = attachment ? attachment->fileWrapper() : Ref<platform::FileWrapper>();
        // Skips the folder itself, which must not contain itself, and wrappers it already holds:
        // two attachments sharing one wrapper add it once, since the second finds its key.
        if (!wrapper || wrapper.get() == fileWrapper || !fileWrapper->keyForFileWrapper(wrapper.get()).isEmpty())
            continue;
        // The folder derives its key from the preferred name, so a nameless wrapper gets one
        // first. This changes the wrapper itself, which the attachment shares.
        if (wrapper->preferredFilename().isEmpty())
            wrapper->setPreferredFilename(QStringLiteral("Attachment"));
        // A wrapper that cannot be added is logged and the loop goes on, so one failure does not
        // keep the remaining attachments out of the folder.
        try {
            fileWrapper->addFileWrapper(wrapper.get());
        } catch (const platform::Exception &e) {
            platform::log(QStringLiteral("Unable to gather an attachment: %1").arg(e.reason()));
        }
    }
}
