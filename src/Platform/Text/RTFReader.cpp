/*
 * Turns the bytes of an RTF document into an attributed string and a map of document attributes.
 * Each read() builds a fresh Parser whose run() walks the bytes once: braces push and pop a
 * GroupState, control words change the group on top, and characters go through emitCharacter() to
 * whatever that group's destination collects. Text is gathered as one plain string beside a list
 * of attribute runs and a list of paragraph records, and result() merges the three at the end. The
 * first error stops the walk and the text read so far is dropped, while a missing closing brace is
 * not an error. An RTFD's directory has to be set before read() for its attachments to be found.
 */
#include "Platform/Text/RTFReader.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/DocumentAttributes.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/RTFCodePages.h"
#include "Platform/Text/TextAttachment.h"

#include <QColor>
#include <QSizeF>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// RTF measures lengths in twips. A \margl1440 becomes 1440 / 20 = 72 points.
constexpr double TwipsPerPoint = 20.0;

// Says what becomes of the characters in a group. A new group inherits the destination of the
// group around it, so a nested group goes on collecting for the same target until a control word
// changes it. emitCharacter() holds the matching switch.
enum class Destination {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Info,        // collects a document attribute's text
    FieldInstruction,
    Attachment,  // an RTFD attachment's file name
    Picture,     // a picture's data, in hexadecimal or binary
};

// The order of these values matters in two places. Title to Generator must stay together and in
// this order, because their offset from Title indexes infoTexts and the keys in
// finishDocumentAttributes(). Par to NonBreakingSpaceWord must stay together at the end, because
// controlWord() takes that range as the words that stand for a character.
enum class Word {
    Unknown,
    // destinations
    Rtf, FontTable, ColorTable, Info, Title, Author, Subject, Keywords, Comment, Company, Generator,
    Field, FieldInstruction, FieldResult, NeXTGraphic, SkipDestination, Picture, PictureGroup, PngBlip, JpegBlip,
    // document
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, DefaultTab, PaperWidth, PaperHeight,
    MarginLeft, MarginRight, MarginTop, MarginBottom, ViewScale, UnicodeSkip, Unicode, Bin,
    // font table entries
    Font, Charset, FontModern,
    // colour table entries
    Red, Green, Blue,
    // characters
    Plain, FontSize, Bold, Italic, Underline, UnderlineThick, UnderlineDouble, UnderlineDotted,
    UnderlineDash, UnderlineDashDot, UnderlineDashDotDot, UnderlineWords, UnderlineNone, UnderlineColor,
    Strike, StrikeDouble, Superscript, Subscript, NoSuperSub, Up, Down, ForegroundColor, BackgroundColor,
    Hidden,
    // paragraphs
    Pard, AlignLeft, AlignRight, AlignCenter, AlignJustified, LeftIndent, RightIndent, FirstIndent,
    SpaceBefore, SpaceAfter, LineSpacing, LineMultiple, LineLeading, TabRight, TabCenter, TabDecimal,
    TabPosition, BarTab, ParagraphDefaultTab, RightToLeft, LeftToRight,
    // special characters
    Par, Line, Tab, Cell, Row, Page, EmDash, EnDash, Bullet, LeftQuote, RightQuote, LeftDoubleQuote,
    RightDoubleQuote, EmSpace, EnSpace, NonBreakingSpaceWord,
};

// Built on the first call and kept for the life of the program. The keys are views of string
// literals, so they stay valid. Several spellings may share one Word: \sect ends a paragraph as
// \par does, and \nestcell acts as \cell.
const std::unordered_map<std::string_view, Word> &wordTable()
{
    static const std::unordered_map<std::string_view, Word> table = {
        {"rtf", Word::Rtf}, {"fonttbl", Word::FontTable}, {"colortbl", Word::ColorTable}, {"info", Word::Info},
        {"title", Word::Title}, {"author", Word::Author}, {"subject", Word::Subject},
        {"keywords", Word::Keywords}, {"doccomm", Word::Comment}, {"company", Word::Company},
        {"generator", Word::Generator}, {"field", Word::Field}, {"fldinst", Word::FieldInstruction},
        {"fldrslt", Word::FieldResult}, {"NeXTGraphic", Word::NeXTGraphic},
        // Destinations whose contents are not text.
        {"stylesheet", Word::SkipDestination}, {"pict", Word::Picture}, {"shppict", Word::PictureGroup},
        {"pngblip", Word::PngBlip}, {"jpegblip", Word::JpegBlip},
        {"header", Word::SkipDestination}, {"headerl", Word::SkipDestination},
        {"headerr", Word::SkipDestination}, {"headerf", Word::SkipDestination},
        {"footer", Word::SkipDestination}, {"footerl", Word::SkipDestination},
        {"footerr", Word::SkipDestination}, {"footerf", Word::SkipDestination},
        {"footnote", Word::SkipDestination}, {"annotation", Word::SkipDestination},
        {"object", Word::SkipDestination}, {"xe", Word::SkipDestination}, {"tc", Word::SkipDestination},
        {"listtable", Word::SkipDestination}, {"listoverridetable", Word::SkipDestination},
        {"revtbl", Word::SkipDestination}, {"rsidtbl", Word::SkipDestination},
        {"nonshppict", Word::SkipDestination}, {"shp", Word::SkipDestination},
        {"operator", Word::SkipDestination}, {"creatim", Word::SkipDestination},
        {"revtim", Word::SkipDestination}, {"printim", Word::SkipDestination},
        {"buptim", Word::SkipDestination}, {"filetbl", Word::SkipDestination},
        {"private", Word::SkipDestination}, {"upr", Word::SkipDestination},
        {"ansi", Word::Ansi}, {"mac", Word::Mac}, {"pc", Word::Pc}, {"pca", Word::Pca},
        {"ansicpg", Word::AnsiCodePage}, {"deff", Word::DefaultFont}, {"deftab", Word::DefaultTab},
        {"paperw", Word::PaperWidth}, {"paperh", Word::PaperHeight}, {"margl", Word::MarginLeft},
        {"margr", Word::MarginRight}, {"margt", Word::MarginTop}, {"margb", Word::MarginBottom},
        {"viewscale", Word::ViewScale}, {"uc", Word::UnicodeSkip}, {"u", Word::Unicode}, {"bin", Word::Bin},
        {"f", Word::Font}, {"fcharset", Word::Charset}, {"fmodern", Word::FontModern},
        {"red", Word::Red}, {"green", Word::Green}, {"blue", Word::Blue},
        {"plain", Word::Plain}, {"fs", Word::FontSize}, {"b", Word::Bold}, {"i", Word::Italic},
        {"ul", Word::Underline}, {"ulth", Word::UnderlineThick}, {"uldb", Word::UnderlineDouble},
        {"uld", Word::UnderlineDotted}, {"uldash", Word::UnderlineDash}, {"uldashd", Word::UnderlineDashDot},
        {"uldashdd", Word::UnderlineDashDotDot}, {"ulw", Word::UnderlineWords}, {"ulnone", Word::UnderlineNone},
        {"ulc", Word::UnderlineColor}, {"strike", Word::Strike}, {"striked", Word::StrikeDouble},
        {"super", Word::Superscript}, {"sub", Word::Subscript}, {"nosupersub", Word::NoSuperSub},
        {"up", Word::Up}, {"dn", Word::Down}, {"cf", Word::ForegroundColor}, {"cb", Word::BackgroundColor},
        {"chcbpat", Word::BackgroundColor}, {"highlight", Word::BackgroundColor}, {"v", Word::Hidden},
        {"pard", Word::Pard}, {"ql", Word::AlignLeft}, {"qr", Word::AlignRight}, {"qc", Word::AlignCenter},
        {"qj", Word::AlignJustified}, {"li", Word::LeftIndent}, {"ri", Word::RightIndent},
        {"fi", Word::FirstIndent}, {"sb", Word::SpaceBefore}, {"sa", Word::SpaceAfter},
        {"sl", Word::LineSpacing}, {"slmult", Word::LineMultiple}, {"slleading", Word::LineLeading},
        {"tqr", Word::TabRight}, {"tqc", Word::TabCenter}, {"tqdec", Word::TabDecimal},
        {"tx", Word::TabPosition}, {"tb", Word::BarTab}, {"pardeftab", Word::ParagraphDefaultTab},
        {"rtlpar", Word::RightToLeft}, {"ltrpar", Word::LeftToRight},
        {"par", Word::Par}, {"sect", Word::Par}, {"line", Word::Line}, {"tab", Word::Tab},
        {"cell", Word::Cell}, {"nestcell", Word::Cell}, {"row", Word::Row}, {"nestrow", Word::Row},
        {"page", Word::Page}, {"emdash", Word::EmDash}, {"endash", Word::EnDash}, {"bullet", Word::Bullet},
        {"lquote", Word::LeftQuote}, {"rquote", Word::RightQuote}, {"ldblquote", Word::LeftDoubleQuote},
        {"rdblquote", Word::RightDoubleQuote}, {"emspace", Word::EmSpace}, {"enspace", Word::EnSpace},
        {"qmspace", Word::EnSpace},
    };
    return table;
}

// Character formatting as the control words give it: sizes in half points and colours as indexes
// into the colour table. The conversion waits until currentAttributes() needs it. The defaulted
// comparison is what the attribute cache there relies on, so a new field takes part in it without
// further work.
struct CharacterState {
    // -1 means that no \f was given, and the document's default font applies.
    int font = -1;
    // 24 half points are 12 points.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    int underline = UnderlineStyleNone;
    int strike = UnderlineStyleNone;
    int superscript = 0;
    int baselineHalfPoints = 0;
    // Index 0 or less stands for no colour of its own, and no attribute is set for it.
    int foreground = 0;
    int background = 0;
    int underlineColor = 0;
    bool hidden = false;
    int field = -1;      // the field whose result this is (a link), or -1
    bool operator==(const CharacterState &) const = default;
};

// Paragraph formatting in twips. Groups and finished paragraphs share one object through a pointer
// to const, so a change has to go through mutableParagraph(), which copies the object first when
// someone else holds it.
struct ParagraphState {
    TextAlignment alignment = NaturalTextAlignment;
    WritingDirection direction = NaturalWritingDirection;
    int leftIndent = 0;  // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    int lineLeading = 0;
    int defaultTab = -1; // \pardeftab; -1 takes the document's
    // The kind of tab stop comes in a word of its own before the position, so it is kept here
    // until the next \tx or \tb uses it up.
    TextTabType pendingTabType = LeftTabStopType;
    QList<TextTab> tabs;
};

// Everything a brace saves and restores. Opening a group copies the state on top and closing one
// drops the copy, which undoes all formatting set inside the braces.
struct GroupState {
    Destination destination = Destination::Text;
    CharacterState character;
    std::shared_ptr<const ParagraphState> paragraph;
    int unicodeSkip = 1;
    // Points into the parser's infoTexts, or is null when the characters of an info group belong
    // to no attribute.
    QString *infoTarget = nullptr;
    // Set on the group around an attachment once that attachment's own group closes.
    bool swallowAttachmentCharacter = false;
    bool attachmentNameDone = false;
};

// One entry of the font table. An invalid encoding means that the entry named no usable character
// set, and the document's encoding is used in its place.
struct FontEntry {
    QString name;
    CFStringEncoding encoding = CFStringEncodingInvalidId;
    bool fixedPitch = false;
};

// A field's instruction and the link made from it. The link is worked out when text of the field
// first needs its attributes, since the instruction arrives in pieces before that.
struct FieldEntry {
    QString instruction;
    QVariant link;
    bool linkParsed = false;
};

// A paragraph as the half-open range from start to end, the closing newline included. Holding the
// state by shared pointer keeps later formatting words from altering a paragraph that is already
// finished.
struct ParagraphRecord {
    qsizetype start;
    qsizetype end;
    std::shared_ptr<const ParagraphState> state;
};

// "HYPERLINK "url" \l "anchor"": the link the field stands for.
QVariant linkFromInstruction(const QString &instruction)
{
    QString text = instruction.trimmed();
    if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    // Passes over the nine letters of the keyword. From an instruction such as HYPERLINK
    // "notes.rtf" \l "top" the loop then takes notes.rtf as the url and top as the anchor, which
    // gives notes.rtf#top.
    text = text.mid(9);
    QString url;
    QString anchor;
    bool nextIsAnchor = false;
    qsizetype i = 0;
    while (i < text.size()) {
        QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        QString argument;
        bool isSwitch = false;
        if (c == u'"') {
            qsizetype end = text.indexOf(u'"', i + 1);
            // Without a closing quote the argument takes the rest of the text. The index then ends
            // up past the text and the loop stops.
            if (end < 0)
                end = text.size();
            argument = text.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            qsizetype end = i;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            argument = text.mid(i, end - i);
            // A backslash marks a switch just in an unquoted argument, so a quoted path that
            // begins with one is still taken as a value.
            isSwitch = argument.startsWith(u'\\');
            i = end;
        }
        if (isSwitch) {
            // \l makes the next argument an anchor. Any other switch cancels that.
            nextIsAnchor = argument == QLatin1String("\\l");
            continue;
        }
        if (nextIsAnchor) {
            anchor = argument;
            nextIsAnchor = false;
        } else if (url.isEmpty()) {
            url = argument;
        }
    }
    // A link with an anchor alone becomes "#top", a place in the same document.
    if (!anchor.isEmpty())
        url += u'#' + anchor;
    if (url.isEmpty())
        return {};
    // An absolute address is returned as a QUrl. A relative one, or one that strict parsing
    // refuses, stays a string exactly as it was written.
    QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.isRelative())
        return parsed;
    return url;
}

} // namespace

// The state of a single read. It refers to the limits, the directory and the data without copying
// them, so it must not outlive the call that made it. GroupState pointers lead into its own
// infoTexts, so it must not be copied or moved while it runs.
struct RTFReader::Parser {
    const RTFReaderLimits &limits;
    const Ref<FileWrapper> &directory;
    const QByteArray &data;
    // The next byte to read. Each branch of run() and control() moves it on before handling a
    // token.
    qsizetype pos = 0;

    // The bottom entry stands for the document's own braces. The stack becomes empty when these
    // close, and that ends the read.
    std::vector<GroupState> stack;
    // Empty as long as all is well. Functions that return nothing report through it, and the loop
    // in run() looks at it before each token.
    QString error;
    bool finished = false;
    bool starred = false;   // the last token was \*
    int pendingSkip = 0;    // characters still to skip after \u
    // The first half of a surrogate pair, held back until the second half arrives, so that a half
    // without its partner does not get into the text. 0 means that none is waiting.
    char16_t pendingHighSurrogate = 0;

    CFStringEncoding documentEncoding = CFStringEncodingWindowsLatin1;
    int defaultFont = 0;
    int defaultTab = 720;
    std::vector<std::pair<int, FontEntry>> fonts; // in table order
    int currentFontEntry = -1;                    // index into fonts while reading the table
    // Looked up by position, so entries without a colour must stay in the list to keep the numbers
    // after them right.
    std::vector<QColor> colors;
    // -1 marks a component that was not given, which tells an empty entry from black.
    int red = -1, green = -1, blue = -1;
    std::vector<FieldEntry> fields;
    QVariantMap documentAttributes;
    // One text per information word, from \title at 0 to \generator at 6.
    QString infoTexts[7];
    QString attachmentName;

    // Bytes of text above ASCII or written as \'xx, not yet decoded. They are gathered because in
    // some encodings one character takes two bytes, and each byte alone would decode to something
    // else.
    QByteArray pendingBytes;

    QString text;
    // Each entry is the position where a run starts and its attributes. A run reaches to the start
    // of the next one, the last to the end of the text.
    std::vector<std::pair<qsizetype, AttributeDictionary>> runs;
    CharacterState cachedState;
    AttributeDictionary cachedAttributes;
    bool cacheValid = false;
    std::vector<ParagraphRecord> paragraphs;
    qsizetype paragraphStart = 0;
    // The paragraph state at the last character added since the last paragraph end. result() needs
    // it for a final paragraph without \par, whose group may already be closed by then.
    std::shared_ptr<const ParagraphState> lastTextParagraph;

    Parser(const RTFReaderLimits &l, const Ref<FileWrapper> &d, const QByteArray &bytes)
        : limits(l), directory(d), data(bytes)
    {
    }

    GroupState &top() { return stack.back(); }

    // Keeps the first message, since later ones tend to follow from it. It returns false so that a
    // caller can report and leave in one statement.
    bool fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    // A plain search, because font numbers need not be in order or without gaps. When a number
    // occurs twice the first entry counts. The pointer is good until the table grows.
    const FontEntry *fontNumbered(int number) const
    {
        for (const auto &entry : fonts) {
            if (entry.first == number)
                return &entry.second;
        }
        return nullptr;
    }

    // Inside the font table the entry's own character set decodes its name. Elsewhere the current
    // font decides, then the default font, and the document's encoding stands in when neither
    // lookup gives one.
    CFStringEncoding currentEncoding() const
    {
        const GroupState &state = stack.back();
        if (state.destination == Destination::FontTable && currentFontEntry >= 0) {
            CFStringEncoding encoding = fonts[size_t(currentFontEntry)].second.encoding;
            return encoding == CFStringEncodingInvalidId ? documentEncoding : encoding;
        }
        int number = state.character.font >= 0 ? state.character.font : defaultFont;
        if (const FontEntry *font = fontNumbered(number)) {
            if (font->encoding != CFStringEncodingInvalidId)
                return font->encoding;
        }
        return documentEncoding;
    }

    // Copies on write. A count above one means that another group, a finished paragraph or
    // lastTextParagraph also holds the object, and changing it in place would reformat them as
    // well.
    ParagraphState &mutableParagraph()
    {
        auto &paragraph = top().paragraph;
        if (!paragraph || paragraph.use_count() > 1)
            paragraph = std::make_shared<ParagraphState>(paragraph ? *paragraph : ParagraphState());
        return const_cast<ParagraphState &>(*paragraph);
    }

    // Text ---------------------------------------------------------------

    void flushBytes()
    {
        if (pendingBytes.isEmpty())
            return;
        QByteArray bytes;
        // The member is emptied before any character goes out. A line end among the decoded
        // characters leads to endParagraph(), which calls this function again, and that call must
        // find nothing left to decode.
        bytes.swap(pendingBytes);
        QString decoded = TextEncoding::decodeLossy(bytes, currentEncoding());
        emitString(decoded);
    }

    bool skipOneCharacter()
    {
        if (pendingSkip > 0) {
            --pendingSkip;
            return true;
        }
        return false;
    }

    void emitString(const QString &string)
    {
        for (QChar c : string)
            emitCharacter(c.unicode());
    }

    // Turns the formatting on top of the stack into attributes and remembers the last answer, as
    // long stretches of text share one state. What the answer takes from outside CharacterState,
    // such as defaultFont, is not seen by the comparison, so a change to it has to clear
    // cacheValid. The returned reference is overwritten by the next call that misses the cache.
    const AttributeDictionary &currentAttributes()
    {
        const CharacterState &state = top().character;
        if (cacheValid && state == cachedState)
            return cachedAttributes;
        AttributeDictionary attributes;
        int fontNumber = state.font >= 0 ? state.font : defaultFont;
        if (const FontEntry *font = fontNumbered(fontNumber)) {
            if (!font->name.isEmpty())
                attributes.setValue(FontFamilyAttributeName, font->name);
            if (font->fixedPitch)
                attributes.setValue(FontFixedPitchAttributeName, true);
        }
        attributes.setValue(FontSizeAttributeName, state.halfPoints / 2.0);
        if (state.bold)
            attributes.setValue(FontWeightAttributeName, 700);
        if (state.italic)
            attributes.setValue(FontItalicAttributeName, true);
        if (state.underline != UnderlineStyleNone)
            attributes.setValue(UnderlineStyleAttributeName, state.underline);
        if (state.strike != UnderlineStyleNone)
            attributes.setValue(StrikethroughStyleAttributeName, state.strike);
        if (state.superscript != 0)
            attributes.setValue(SuperscriptAttributeName, state.superscript);
        if (state.baselineHalfPoints != 0)
            attributes.setValue(BaselineOffsetAttributeName, state.baselineHalfPoints / 2.0);
        // An index outside the table gives an invalid colour, and the attribute is then left out.
        // Checking here lets \cf and its like store whatever number they are given.
        auto color = [this](int index) -> QColor {
            if (index <= 0 || size_t(index) >= colors.size())
                return QColor();
            return colors[size_t(index)];
        };
        QColor foreground = color(state.foreground);
        if (foreground.isValid())
            attributes.setValue(ForegroundColorAttributeName, foreground);
        QColor background = color(state.background);
        if (background.isValid())
            attributes.setValue(BackgroundColorAttributeName, background);
        QColor underlineColor = color(state.underlineColor);
        // The colour of an underline is kept just for text that has one.
        if (underlineColor.isValid() && state.underline != UnderlineStyleNone)
            attributes.setValue(UnderlineColorAttributeName, underlineColor);
        if (state.field >= 0 && size_t(state.field) < fields.size()) {
            FieldEntry &field = fields[size_t(state.field)];
            // The instruction is parsed once per field and not once per run. A field that is not a
            // hyperlink leaves an invalid link, and its result is then ordinary text.
            if (!field.linkParsed) {
                field.link = linkFromInstruction(field.instruction);
                field.linkParsed = true;
            }
            if (field.link.isValid())
                attributes.setValue(LinkAttributeName, field.link);
        }
        cachedState = state;
        cachedAttributes = attributes;
        cacheValid = true;
        return cachedAttributes;
    }

    // The one place where text grows and runs begin, which keeps run positions rising and
    // neighbouring runs different. The limit counts UTF-16 units, so a character outside the basic
    // plane counts twice.
    bool appendOutput(char16_t c, const AttributeDictionary &attributes)
    {
        if (text.size() >= limits.maxOutputLength)
            return fail(QStringLiteral("The RTF text is longer than %1 characters.").arg(limits.maxOutputLength));
        if (runs.empty() || !(runs.back().second == attributes))
            runs.emplace_back(text.size(), attributes);
        text.append(QChar(c));
        return true;
    }

    void emitCharacter(char16_t c)
    {
        if (!error.isEmpty())
            return;
        if (skipOneCharacter())
            return;
        GroupState &state = top();
        switch (state.destination) {
        case Destination::Skip:
            return;
        case Destination::FontTable:
            if (c == u';') {
                // The semicolon ends the entry. Characters after it belong to no font until the
                // next \f opens one.
                currentFontEntry = -1;
            } else if (currentFontEntry >= 0) {
                QString &name = fonts[size_t(currentFontEntry)].second.name;
                if (name.size() < 256)
                    name.append(QChar(c));
            }
            return;
        case Destination::ColorTable:
            if (c == u';')
                finishColor();
            return;
        case Destination::Info:
            if (state.infoTarget && state.infoTarget->size() < 4096)
                state.infoTarget->append(QChar(c));
            return;
        case Destination::FieldInstruction:
            // Each of these collecting texts has a length limit. What goes past it is dropped
            // without an error, so an overlong name does not cost the document.
            if (state.character.field >= 0 && fields[size_t(state.character.field)].instruction.size() < 4096)
                fields[size_t(state.character.field)].instruction.append(QChar(c));
            return;
        case Destination::Picture:
            pictureNibble(c);
            return;
        case Destination::Attachment:
            if (!state.attachmentNameDone && attachmentName.size() < 1024)
                attachmentName.append(QChar(c));
            return;
        case Destination::Text:
            break;
        }
        if (state.character.hidden)
            return;
        // Line ends of any kind are paragraph ends; other control characters are not text.
        if (c == u'\n' || c == u'\r' || c == 0x2029) {
            endParagraph();
            return;
        }
        if ((c < 0x20 && c != u'\t') || c == 0x7F)
            return;
        if (state.swallowAttachmentCharacter) {
            state.swallowAttachmentCharacter = false;
            if (c == 0xFFFC || c == 0x00AC)
                return;
        }
        if (QChar::isHighSurrogate(c)) {
            // Nothing is added yet. A second high surrogate replaces the one that is waiting, and
            // an ordinary character clears it.
            pendingHighSurrogate = c;
            return;
        }
        if (QChar::isLowSurrogate(c)) {
            if (!pendingHighSurrogate)
                return; // unpaired: dropped rather than kept broken
            // Both halves get the same attributes, so no run can begin in the middle of the pair.
            const AttributeDictionary &attributes = currentAttributes();
            appendOutput(pendingHighSurrogate, attributes);
            appendOutput(c, attributes);
            pendingHighSurrogate = 0;
            lastTextParagraph = state.paragraph;
            return;
        }
        pendingHighSurrogate = 0;
        // This code is kept for real attachments, which are added by finishPicture() and
        // finishAttachment() together with their attribute.
        if (c == 0xFFFC)
            return; // an attachment character without its attachment
        appendOutput(c, currentAttributes());
        lastTextParagraph = state.paragraph;
    }

    void endParagraph()
    {
        // The waiting bytes belong to the paragraph that ends here, so they must come out before
        // its newline.
        flushBytes();
        if (top().destination != Destination::Text || top().character.hidden)
            return;
        pendingSkip = 0;
        pendingHighSurrogate = 0;
        if (!appendOutput(u'\n', currentAttributes()))
            return;
        // The newline belongs to the paragraph it ends. After "ab" and \par at the start of a
        // document the text holds three characters, the record is 0 to 3 and the next paragraph
        // starts at 3. The state is taken at this moment, so formatting words anywhere before the
        // \par count for the whole paragraph.
        paragraphs.push_back({paragraphStart, text.size(), top().paragraph});
        paragraphStart = text.size();
        lastTextParagraph.reset();
    }

    // Pictures -----------------------------------------------------------

    QByteArray pictureType;
    // The bytes of the picture being read. They are handed over and emptied when its group closes.
    QByteArray pictureData;
    // The first digit of a pair of hexadecimal digits, or -1 when the next digit starts a pair.
    int pictureHighNibble = -1;
    // Runs on over the whole document and is not reset between pictures, so the limit holds for
    // their sum.
    qsizetype pictureBytesTotal = 0;
    int pictureCount = 0;

    void appendPictureBytes(const QByteArray &bytes)
    {
        // Checked before anything is added, so the buffer does not grow past the limit first.
        if (pictureBytesTotal + bytes.size() > limits.maxPictureBytes) {
            fail(QStringLiteral("The RTF pictures hold more than %1 bytes.").arg(limits.maxPictureBytes));
            return;
        }
        pictureBytesTotal += bytes.size();
        pictureData += bytes;
    }

    void pictureNibble(char16_t c)
    {
        int value = c >= u'0' && c <= u'9' ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
        if (value < 0 || pictureType.isEmpty())
            return; // white space, or a kind of picture that is not kept
        // Two digits make one byte, and white space may stand between them. "4" waits here until
        // "F" arrives, and the byte is then 4 * 16 + 15 = 79.
        if (pictureHighNibble < 0) {
            pictureHighNibble = value;
            return;
        }
        appendPictureBytes(QByteArray(1, char(pictureHighNibble * 16 + value)));
        pictureHighNibble = -1;
    }

    // PNG and JPEG pictures become attachments holding the image file;
    // other kinds (metafiles, bitmaps of old systems) are left out.
    void finishPicture()
    {
        QByteArray type;
        QByteArray bytes;
        // The shared fields are emptied before the checks below, so that a picture which is left
        // out leaves nothing behind for the next one.
        type.swap(pictureType);
        bytes.swap(pictureData);
        pictureHighNibble = -1;
        if (type.isEmpty() || bytes.isEmpty())
            return;
        // The picture's own group is already off the stack. The group around it decides whether
        // the picture is part of the visible text.
        if (top().destination != Destination::Text || top().character.hidden)
            return;
        Ref<FileWrapper> file = FileWrapper::createRegularFileWithContents(bytes);
        ++pictureCount;
        // The type serves as the file's extension, so the first kept PNG is named "Picture 1.png".
        file->setPreferredFilename(QStringLiteral("Picture %1.%2").arg(QString::number(pictureCount), QString::fromLatin1(type)));
        AttributeDictionary attributes = currentAttributes();
        attributes.setValue(AttachmentAttributeName, attachmentAttributeValue(make<TextAttachment>(file)));
        appendOutput(AttachmentCharacter, attributes);
        lastTextParagraph = top().paragraph;
    }

    // Tables -------------------------------------------------------------

    void finishColor()
    {
        if (int(colors.size()) >= limits.maxColorTableEntries) {
            fail(QStringLiteral("The RTF colour table has more than %1 entries.").arg(limits.maxColorTableEntries));
            return;
        }
        // An entry with no components keeps its place as an invalid colour. In
        // {\colortbl;\red255\green0\blue0;} the first semicolon makes entry 0 without a colour,
        // and the second makes red entry 1, which \cf1 then finds. If just some components are
        // given, the missing ones count as 0.
        if (red < 0 && green < 0 && blue < 0)
            colors.emplace_back();
        else
            colors.emplace_back(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255));
        red = green = blue = -1;
    }

    // Groups -------------------------------------------------------------

    bool openGroup()
    {
        // The waiting bytes belong to the outer group and come out before the new one can change
        // font or destination.
        flushBytes();
        if (int(stack.size()) >= limits.maxGroupDepth)
            return fail(QStringLiteral("The RTF groups are nested deeper than %1.").arg(limits.maxGroupDepth));
        pendingSkip = 0;
        GroupState copy = top();
        // The flag concerns the next character of the group the attachment stood in, and the copy
        // must not drop one of its own.
        copy.swallowAttachmentCharacter = false;
        stack.push_back(std::move(copy));
        return true;
    }

    void closeGroup()
    {
        // Has to happen before the pop, because the bytes need the font and the destination of the
        // group that is closing.
        flushBytes();
        pendingSkip = 0;
        GroupState closing = std::move(stack.back());
        stack.pop_back();
        // Takes in a last colour that has no semicolon after it.
        if (closing.destination == Destination::ColorTable && (red >= 0 || green >= 0 || blue >= 0))
            finishColor();
        // A group nested in a picture inherits the Picture destination. Comparing with the group
        // around it finishes the picture when its outermost group closes and not at an inner
        // brace. The attachment below works in the same way.
        if (closing.destination == Destination::Picture && !stack.empty()
            && top().destination != Destination::Picture)
            finishPicture();
        if (closing.destination == Destination::Attachment && !stack.empty()
            && top().destination != Destination::Attachment)
            finishAttachment(closing);
        // The document's own group is closed, and whatever follows it in the data is not read.
        if (stack.empty())
            finished = true;
    }

    void finishAttachment(const GroupState &closing)
    {
        QString name = attachmentName.trimmed();
        attachmentName.clear();
        // The attachment group is followed by a stand-in character for
        // readers that do not know it; that one is not text.
        top().swallowAttachmentCharacter = true;
        // Without an RTFD directory there is nothing to look the name up in, and the text goes on
        // without the attachment.
        if (name.isEmpty() || !directory || !directory->isDirectory())
            return;
        // The name comes from the data and serves just as a key among the directory's files. A
        // name holding two dots in a row is refused even inside a longer word, such as "a..png". A
        // refused or missing attachment is logged, and the rest of the text is still read.
        if (!FileWrapper::isSafeFileName(name) || name.contains(QLatin1String(".."))) {
            log(QStringLiteral("RTFD attachment name refused: %1").arg(name));
            return;
        }
        auto it = directory->fileWrappers().find(name);
        if (it == directory->fileWrappers().end()) {
            log(QStringLiteral("RTFD attachment missing: %1").arg(name));
            return;
        }
        // Tests the group around the attachment, as its own group has been popped by now.
        if (top().destination != Destination::Text || top().character.hidden)
            return;
        AttributeDictionary attributes = currentAttributes();
        Ref<TextAttachment> attachment = make<TextAttachment>(it.value());
        attributes.setValue(AttachmentAttributeName, attachmentAttributeValue(attachment));
        appendOutput(AttachmentCharacter, attributes);
        lastTextParagraph = top().paragraph;
        (void)closing;
    }

    // Control words ------------------------------------------------------

    void setDestination(Destination destination)
    {
        top().destination = destination;
    }

    // Handles a word in stages: destinations first, then words for the document and the tables,
    // then character formatting, and last paragraph formatting and special characters. Between the
    // stages it returns if the current destination has no use for what follows, so the place of a
    // case decides where its word has an effect.
    void controlWord(std::string_view name, bool hasParameter, int parameter)
    {
        bool wasStarred = starred;
        starred = false;
        auto found = wordTable().find(name);
        Word word = found == wordTable().end() ? Word::Unknown : found->second;
        GroupState &state = top();

        // Nothing inside a skipped group can bring it back. Just its closing brace ends the
        // skipping.
        if (state.destination == Destination::Skip) {
            return;
        }
        // \* marks a destination that a reader may ignore if it does not know it. The words listed
        // here are read in spite of the mark. Any other word after it, known to the table or not,
        // makes the rest of the group skipped.
        bool starrable = word == Word::FieldInstruction || word == Word::PictureGroup || (word >= Word::Title && word <= Word::Generator);
        if (wasStarred && !starrable) {
            setDestination(Destination::Skip);
            return;
        }
        // Characters and words that \uN's stand-ins take the place of.
        bool isCharacterWord = word >= Word::Par && word <= Word::NonBreakingSpaceWord;
        if (pendingSkip > 0 && isCharacterWord) {
            --pendingSkip;
            return;
        }
        int value = hasParameter ? parameter : 0;
        // A switch without a number turns on: \b and \b1 start bold, \b0 ends it.
        bool on = !hasParameter || parameter != 0;
        CharacterState &ch = state.character;
        switch (word) {
        case Word::Unknown:
        case Word::Rtf:
            return;
        case Word::FontTable: setDestination(Destination::FontTable); return;
        case Word::ColorTable:
            setDestination(Destination::ColorTable);
            red = green = blue = -1;
            return;
        case Word::Info:
            setDestination(Destination::Info);
            // Text directly inside \info belongs to no attribute. The groups within it set a
            // target of their own.
            top().infoTarget = nullptr;
            return;
        case Word::Title: case Word::Author: case Word::Subject: case Word::Keywords: case Word::Comment:
        case Word::Company: case Word::Generator: {
            // \title gives 0 and \generator gives 6, which is why the order in Word must not
            // change.
            int index = int(word) - int(Word::Title);
            setDestination(Destination::Info);
            top().infoTarget = &infoTexts[index];
            return;
        }
        case Word::Field:
            // Past the limit a field loses its link and nothing else. Its instruction is skipped
            // and its result is read as ordinary text.
            if (int(fields.size()) < limits.maxFields) {
                fields.emplace_back();
                // The number is part of the character state, so the groups for the instruction and
                // the result inherit it, and the closing brace brings back the number of an outer
                // field.
                ch.field = int(fields.size()) - 1;
            } else {
                ch.field = -1;
            }
            cacheValid = false;
            return;
        case Word::FieldInstruction:
            setDestination(ch.field >= 0 ? Destination::FieldInstruction : Destination::Skip);
            return;
        case Word::FieldResult:
            setDestination(Destination::Text);
            return;
        case Word::NeXTGraphic:
            attachmentName.clear();
            setDestination(Destination::Attachment);
            top().attachmentNameDone = false;
            return;
        case Word::SkipDestination: setDestination(Destination::Skip); return;
        // The group keeps its destination so that the \pict inside is read. \nonshppict holds the
        // same picture again for older readers and is skipped, which keeps it from appearing
        // twice.
        case Word::PictureGroup: return;
        case Word::Picture:
            setDestination(Destination::Picture);
            pictureType.clear();
            pictureData.clear();
            pictureHighNibble = -1;
            return;
        case Word::PngBlip: case Word::JpegBlip:
            // A type also marks the picture as one to keep. While it is empty, pictureNibble()
            // drops the digits.
            if (state.destination == Destination::Picture)
                pictureType = word == Word::PngBlip ? "png" : "jpg";
            return;
        default:
            break;
        }
        if ((state.destination == Destination::Info || state.destination == Destination::Attachment)
            && word != Word::Unicode && word != Word::UnicodeSkip) {
            // An attachment's name ends at the first control word after it.
            if (state.destination == Destination::Attachment)
                state.attachmentNameDone = true;
            return;
        }
        switch (word) {
        case Word::Ansi: documentEncoding = CFStringEncodingWindowsLatin1; return;
        case Word::Mac: documentEncoding = CFStringEncodingMacRoman; return;
        case Word::Pc: documentEncoding = CFStringEncodingDOSLatinUS; return;
        case Word::Pca: documentEncoding = CFStringEncodingDOSLatin1; return;
        case Word::AnsiCodePage: {
            CFStringEncoding encoding = rtf::encodingForCodePage(value);
            // A code page that is unknown or not available leaves the encoding chosen so far.
            if (encoding != CFStringEncodingInvalidId && TextEncoding::isEncodingAvailable(encoding))
                documentEncoding = encoding;
            return;
        }
        // The default font is not part of the state that the cache compares, so the cache has to
        // be cleared by hand.
        case Word::DefaultFont: defaultFont = value; cacheValid = false; return;
        case Word::DefaultTab:
            // A missing, zero or negative interval is ignored, and the 720 twips of the start
            // remain.
            if (value > 0)
                defaultTab = value;
            return;
        case Word::PaperWidth: case Word::PaperHeight: {
            // Width and height come in separate words. The size is read back first so that the
            // second word keeps what the first one set: \paperw12240 gives a width of 612 points.
            QSizeF size = documentAttributes.value(PaperSizeDocumentAttribute).toSizeF();
            double points = qMax(0, value) / TwipsPerPoint;
            if (word == Word::PaperWidth)
                size.setWidth(points);
            else
                size.setHeight(points);
            documentAttributes.insert(PaperSizeDocumentAttribute, size);
            return;
        }
        case Word::MarginLeft: documentAttributes.insert(LeftMarginDocumentAttribute, qMax(0, value) / TwipsPerPoint); return;
        case Word::MarginRight: documentAttributes.insert(RightMarginDocumentAttribute, qMax(0, value) / TwipsPerPoint); return;
        case Word::MarginTop: documentAttributes.insert(TopMarginDocumentAttribute, qMax(0, value) / TwipsPerPoint); return;
        case Word::MarginBottom: documentAttributes.insert(BottomMarginDocumentAttribute, qMax(0, value) / TwipsPerPoint); return;
        case Word::ViewScale:
            if (value > 0)
                documentAttributes.insert(ViewZoomDocumentAttribute, double(qMin(value, 10000)));
            return;
        case Word::UnicodeSkip: state.unicodeSkip = qBound(0, value, 16); return;
        case Word::Unicode: {
            int code = value < 0 ? value + 65536 : value;
            int skip = state.unicodeSkip;
            if (code >= 0 && code <= 0xFFFF)
                emitCharacter(char16_t(code));
            pendingSkip = skip;
            return;
        }
        case Word::Font:
            // In the table \f opens an entry under that number. Elsewhere it selects a font, and
            // control() has by then decoded the waiting bytes with the font before it.
            if (state.destination == Destination::FontTable) {
                if (int(fonts.size()) >= limits.maxFontTableEntries) {
                    fail(QStringLiteral("The RTF font table has more than %1 entries.").arg(limits.maxFontTableEntries));
                    return;
                }
                fonts.emplace_back(value, FontEntry());
                currentFontEntry = int(fonts.size()) - 1;
            } else {
                ch.font = value;
            }
            return;
        case Word::Charset:
            if (state.destination == Destination::FontTable && currentFontEntry >= 0) {
                CFStringEncoding encoding = rtf::encodingForCharset(value);
                // An unusable character set leaves the entry's encoding invalid, so that the
                // document's encoding is used for text in this font.
                if (encoding != CFStringEncodingInvalidId && TextEncoding::isEncodingAvailable(encoding))
                    fonts[size_t(currentFontEntry)].second.encoding = encoding;
            }
            return;
        case Word::FontModern:
            if (state.destination == Destination::FontTable && currentFontEntry >= 0)
                fonts[size_t(currentFontEntry)].second.fixedPitch = true;
            return;
        case Word::Red: red = value; return;
        case Word::Green: green = value; return;
        case Word::Blue: blue = value; return;
        default:
            break;
        }
        // The words below would do nothing useful in the tables or in a picture's data.
        if (state.destination != Destination::Text && state.destination != Destination::FieldInstruction)
            return;
        switch (word) {
        case Word::Plain: {
            // \plain resets the formatting, but the text is still part of its field and has to
            // keep the link.
            int field = ch.field;
            ch = CharacterState();
            ch.field = field;
            return;
        }
        // A size of 0 or less, or a missing one, gives the usual 12 points. The upper end is 3276
        // half points, or 1638 points.
        case Word::FontSize: ch.halfPoints = value > 0 ? qMin(value, 3276) : 24; return;
        case Word::Bold: ch.bold = on; return;
        case Word::Italic: ch.italic = on; return;
        case Word::Underline: ch.underline = on ? UnderlineStyleSingle : UnderlineStyleNone; return;
        case Word::UnderlineThick: ch.underline = on ? UnderlineStyleThick : UnderlineStyleNone; return;
        case Word::UnderlineDouble: ch.underline = on ? UnderlineStyleDouble : UnderlineStyleNone; return;
        case Word::UnderlineDotted: ch.underline = on ? (UnderlineStyleSingle | UnderlinePatternDot) : 0; return;
        case Word::UnderlineDash: ch.underline = on ? (UnderlineStyleSingle | UnderlinePatternDash) : 0; return;
        case Word::UnderlineDashDot: ch.underline = on ? (UnderlineStyleSingle | UnderlinePatternDashDot) : 0; return;
        case Word::UnderlineDashDotDot:
            ch.underline = on ? (UnderlineStyleSingle | UnderlinePatternDashDotDot) : 0;
            return;
        case Word::UnderlineWords: ch.underline = on ? (UnderlineStyleSingle | UnderlineByWord) : 0; return;
        case Word::UnderlineNone: ch.underline = UnderlineStyleNone; return;
        case Word::UnderlineColor: ch.underlineColor = value; return;
        case Word::Strike: ch.strike = on ? UnderlineStyleSingle : UnderlineStyleNone; return;
        case Word::StrikeDouble: ch.strike = on ? UnderlineStyleDouble : UnderlineStyleNone; return;
        case Word::Superscript: ch.superscript = on ? 1 : 0; return;
        case Word::Subscript: ch.superscript = on ? -1 : 0; return;
        case Word::NoSuperSub: ch.superscript = 0; return;
        // Without a number the shift is 6 half points, or 3 points. \dn4 is stored as -4 and comes
        // out as a baseline offset of -2 points.
        case Word::Up: ch.baselineHalfPoints = hasParameter ? qBound(-3276, value, 3276) : 6; return;
        case Word::Down: ch.baselineHalfPoints = -(hasParameter ? qBound(-3276, value, 3276) : 6); return;
        case Word::ForegroundColor: ch.foreground = value; return;
        case Word::BackgroundColor: ch.background = value; return;
        case Word::Hidden: ch.hidden = on; return;
        default:
            break;
        }
        // Inside a field's instruction, paragraph words and special characters have no effect.
        if (state.destination != Destination::Text)
            return;
        switch (word) {
        case Word::Pard: {
            // A new object takes the place of the shared one, so outer groups and finished
            // paragraphs keep their formatting.
            state.paragraph = std::make_shared<const ParagraphState>();
            return;
        }
        case Word::AlignLeft: mutableParagraph().alignment = LeftTextAlignment; return;
        case Word::AlignRight: mutableParagraph().alignment = RightTextAlignment; return;
        case Word::AlignCenter: mutableParagraph().alignment = CenterTextAlignment; return;
        case Word::AlignJustified: mutableParagraph().alignment = JustifiedTextAlignment; return;
        case Word::RightToLeft: mutableParagraph().direction = RightToLeftWritingDirection; return;
        case Word::LeftToRight: mutableParagraph().direction = LeftToRightWritingDirection; return;
        case Word::LeftIndent: mutableParagraph().leftIndent = clampTwips(value); return;
        case Word::RightIndent: mutableParagraph().rightIndent = clampTwips(value); return;
        case Word::FirstIndent: mutableParagraph().firstIndent = clampTwips(value); return;
        case Word::SpaceBefore: mutableParagraph().spaceBefore = clampTwips(value); return;
        case Word::SpaceAfter: mutableParagraph().spaceAfter = clampTwips(value); return;
        case Word::LineSpacing: mutableParagraph().lineSpacing = clampTwips(value); return;
        case Word::LineMultiple: mutableParagraph().lineMultiple = on; return;
        case Word::LineLeading: mutableParagraph().lineLeading = clampTwips(value); return;
        // Held at 0 or above, because -1 means that the document's interval applies.
        case Word::ParagraphDefaultTab: mutableParagraph().defaultTab = qMax(0, clampTwips(value)); return;
        case Word::TabRight: mutableParagraph().pendingTabType = RightTabStopType; return;
        case Word::TabCenter: mutableParagraph().pendingTabType = CenterTabStopType; return;
        case Word::TabDecimal: mutableParagraph().pendingTabType = DecimalTabStopType; return;
        case Word::TabPosition: case Word::BarTab: {
            ParagraphState &paragraph = mutableParagraph();
            // \tqr\tx2880 adds a right tab stop at 2880 / 20 = 144 points. Stops past the limit or
            // at a negative position are left out without an error.
            if (paragraph.tabs.size() < limits.maxTabStopsPerParagraph && value >= 0)
                paragraph.tabs.append(TextTab(paragraph.pendingTabType, clampTwips(value) / TwipsPerPoint));
            // The kind holds for one stop, even for one that was left out. The next \tx is a left
            // stop again unless a word before it says otherwise.
            paragraph.pendingTabType = LeftTabStopType;
            return;
        }
        default:
            break;
        }
        flushBytes();
        switch (word) {
        // Tables are read as plain text: each row ends as a paragraph, with a tab after each cell.
        case Word::Par: case Word::Row: case Word::Page: endParagraph(); return;
        // The line separator breaks the line without ending the paragraph, so the paragraph
        // formatting goes on.
        case Word::Line: emitCharacter(0x2028); return;
        case Word::Tab: case Word::Cell: emitCharacter(u'\t'); return;
        case Word::EmDash: emitCharacter(0x2014); return;
        case Word::EnDash: emitCharacter(0x2013); return;
        case Word::Bullet: emitCharacter(0x2022); return;
        case Word::LeftQuote: emitCharacter(0x2018); return;
        case Word::RightQuote: emitCharacter(0x2019); return;
        case Word::LeftDoubleQuote: emitCharacter(0x201C); return;
        case Word::RightDoubleQuote: emitCharacter(0x201D); return;
        case Word::EmSpace: emitCharacter(0x2003); return;
        case Word::EnSpace: emitCharacter(0x2002); return;
        default:
            return;
        }
    }

    static int clampTwips(int value)
    {
        // About 23 metres either way: enough for any page, small enough
        // that no layout arithmetic overflows.
        return qBound(-1000000, value, 1000000);
    }

    void controlSymbol(char symbol)
    {
        bool wasStarred = starred;
        starred = false;
        (void)wasStarred;
        switch (symbol) {
        case '*':
            // Kept for the next token, where controlWord() asks for it.
            starred = true;
            return;
        case '\\': case '{': case '}':
            // An escaped brace or backslash is text. Bytes still waiting were read before it and
            // have to come out first.
            flushBytes();
            emitCharacter(char16_t(symbol));
            return;
        case '~': flushBytes(); emitCharacter(0x00A0); return;
        case '-': flushBytes(); emitCharacter(0x00AD); return;
        case '_': flushBytes(); emitCharacter(0x2011); return;
        case '\n': case '\r':
            flushBytes();
            if (!skipOneCharacter())
                controlWord("par", false, 0);
            return;
        case '\t': flushBytes(); emitCharacter(u'\t'); return;
        default:
            return; // \: \| and others mean nothing here
        }
    }

    bool hexByte()
    {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        starred = false;
        int value = 0;
        int digits = 0;
        // Takes up to two digits: \'e9 gives 14 * 16 + 9 = 233. If the second is not a digit, the
        // first alone is the value and the other character stays in the data.
        while (digits < 2 && pos < data.size()) {
            int d = hex(data.at(pos));
            if (d < 0)
                break;
            value = value * 16 + d;
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return true; // a broken escape is dropped
        if (skipOneCharacter()) {
            flushBytes();
            return true;
        }
        if (top().destination == Destination::Skip)
            return true;
        // The byte waits for its neighbours, and flushBytes() decodes them together.
        pendingBytes.append(char(value));
        return true;
    }

    // Reads one token after a backslash: a symbol, a \'xx byte, or a word of letters with an
    // optional number. It returns false just when the read has failed.
    bool control()
    {
        // pos is just after the backslash.
        if (pos >= data.size())
            return true;
        char c = data.at(pos);
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos;
            if (c == '\'')
                return hexByte();
            // In a skipped group a symbol has no effect, so it is passed over without being looked
            // at.
            if (top().destination != Destination::Skip)
                controlSymbol(c);
            else
                starred = false;
            return true;
        }
        qsizetype start = pos;
        while (pos < data.size() && std::isalpha(static_cast<unsigned char>(data.at(pos)))) {
            if (pos - start >= limits.maxControlWordLength)
                return fail(QStringLiteral("An RTF control word at byte %1 is longer than %2 letters.")
                                .arg(start)
                                .arg(limits.maxControlWordLength));
            ++pos;
        }
        // A view into the data, with no copy made for the lookup.
        std::string_view name(data.constData() + start, size_t(pos - start));
        bool hasParameter = false;
        bool negative = false;
        qint64 parameter = 0;
        // A minus belongs to the number if a digit follows. Otherwise it is left in the data as
        // text.
        if (pos < data.size() && data.at(pos) == '-'
            && pos + 1 < data.size() && std::isdigit(static_cast<unsigned char>(data.at(pos + 1)))) {
            negative = true;
            ++pos;
        }
        qsizetype digitsStart = pos;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data.at(pos)))) {
            if (pos - digitsStart >= limits.maxParameterDigits)
                return fail(QStringLiteral("An RTF number at byte %1 has more than %2 digits.")
                                .arg(digitsStart)
                                .arg(limits.maxParameterDigits));
            parameter = parameter * 10 + (data.at(pos) - '0');
            hasParameter = true;
            ++pos;
        }
        if (negative)
            parameter = -parameter;
        parameter = qBound(qint64(std::numeric_limits<int>::min()), parameter, qint64(std::numeric_limits<int>::max()));
        // One space after a word is its end mark and not text. A second space is text.
        if (pos < data.size() && data.at(pos) == ' ')
            ++pos;
        if (name == "bin") {
            // Binary data is never text; it is skipped whole, and a length
            // past the end of the data is an error, not an allocation.
            flushBytes();
            starred = false;
            qint64 length = hasParameter ? parameter : 0;
            if (length < 0 || length > data.size() - pos)
                return fail(QStringLiteral("An RTF \\bin at byte %1 claims %2 bytes that are not there.")
                                .arg(start)
                                .arg(length));
            if (top().destination == Destination::Picture)
                appendPictureBytes(data.mid(pos, qsizetype(length)));
            // The position jumps past the whole block, so braces and backslashes among the bytes
            // are not taken for RTF.
            pos += length;
            if (pendingSkip > 0)
                --pendingSkip;
            // The bytes may have gone past the picture limit, which reports through error alone.
            return error.isEmpty();
        }
        if (name != "u" && name != "uc" && !pendingBytes.isEmpty())
            flushBytes();
        controlWord(name, hasParameter, int(parameter));
        return error.isEmpty();
    }

    bool run()
    {
        qsizetype start = 0;
        while (start < data.size() && (data.at(start) == ' ' || data.at(start) == '\n' || data.at(start) == '\r'
                                       || data.at(start) == '\t'))
            ++start;
        if (!data.mid(start, 5).startsWith("{\\rtf"))
            return fail(QStringLiteral("The data is not RTF: it does not begin with {\\rtf."));
        // The root state stands for this first brace, so it is passed over and not opened again.
        // \rtf is then read as an ordinary word without an effect.
        pos = start + 1;
        GroupState root;
        root.paragraph = std::make_shared<const ParagraphState>();
        stack.push_back(std::move(root));
        while (pos < data.size() && !finished && error.isEmpty()) {
            char c = data.at(pos);
            switch (c) {
            case '{':
                ++pos;
                starred = false;
                if (!openGroup())
                    return false;
                break;
            case '}':
                ++pos;
                starred = false;
                closeGroup();
                break;
            case '\\':
                ++pos;
                if (!control())
                    return false;
                break;
            // Line ends in the file are mere layout. Paragraphs come from control words, so these
            // bytes are passed over wherever they stand, and a \* before them still counts.
            case '\r': case '\n': case '\0':
                ++pos;
                break;
            default:
                ++pos;
                starred = false;
                if (top().destination == Destination::Skip) {
                    // Skipped text is passed over in one step up to the next
                    // brace or backslash.
                    while (pos < data.size()) {
                        char d = data.at(pos);
                        if (d == '{' || d == '}' || d == '\\')
                            break;
                        ++pos;
                    }
                    break;
                }
                // Bytes above ASCII depend on the encoding and wait to be decoded. An ASCII
                // character goes out at once, after the bytes that came before it.
                if (static_cast<unsigned char>(c) >= 0x80) {
                    if (skipOneCharacter())
                        break;
                    pendingBytes.append(c);
                } else {
                    flushBytes();
                    emitCharacter(c == '\t' ? u'\t' : char16_t(static_cast<unsigned char>(c)));
                }
                break;
            }
        }
        if (!error.isEmpty())
            return false;
        while (!stack.empty() && !finished) {
            // A missing closing brace loses nothing: the text read so far stands.
            if (stack.size() == 1)
                flushBytes();
            // Closing the open groups the usual way also finishes a picture, an attachment or a
            // colour that the data broke off in.
            closeGroup();
        }
        return true;
    }

    // Converts the stored twips to points and RTF's way of giving indents and line heights to that
    // of ParagraphStyle.
    ParagraphStyle paragraphStyle(const ParagraphState &state) const
    {
        ParagraphStyle style;
        style.setTabStops(state.tabs);
        style.setAlignment(state.alignment);
        style.setBaseWritingDirection(state.direction);
        style.setHeadIndent(state.leftIndent / TwipsPerPoint);
        // RTF counts the first line's indent from the left indent, while the style counts it from
        // the margin. \li720\fi-360 gives 36 points for the paragraph and 18 for its first line. A
        // sum below 0 is held at the margin.
        style.setFirstLineHeadIndent(qMax(0, state.leftIndent + state.firstIndent) / TwipsPerPoint);
        // Negative, as the distance is measured inwards from the right edge: \ri720 becomes -36.
        style.setTailIndent(-state.rightIndent / TwipsPerPoint);
        style.setParagraphSpacingBefore(state.spaceBefore / TwipsPerPoint);
        style.setParagraphSpacing(state.spaceAfter / TwipsPerPoint);
        style.setLineSpacing(state.lineLeading / TwipsPerPoint);
        // 0 leaves the line height to the font.
        if (state.lineSpacing != 0) {
            if (state.lineMultiple) {
                // As a multiple, 240 is one line, so \sl360\slmult1 gives 1.5.
                style.setLineHeightMultiple(std::abs(state.lineSpacing) / 240.0);
            } else if (state.lineSpacing > 0) {
                // A positive value is the least height of a line. A negative one is its exact
                // height, so \sl-240 sets both the minimum and the maximum to 12 points.
                style.setMinimumLineHeight(state.lineSpacing / TwipsPerPoint);
            } else {
                style.setMinimumLineHeight(-state.lineSpacing / TwipsPerPoint);
                style.setMaximumLineHeight(-state.lineSpacing / TwipsPerPoint);
            }
        }
        int tab = state.defaultTab >= 0 ? state.defaultTab : defaultTab;
        style.setDefaultTabInterval(tab / TwipsPerPoint);
        return style;
    }

    AttributedString result()
    {
        // Text after the last paragraph end forms a paragraph without a newline. It gets the state
        // that held at its last character.
        if (paragraphStart < text.size()) {
            auto state = lastTextParagraph ? lastTextParagraph : std::make_shared<const ParagraphState>();
            paragraphs.push_back({paragraphStart, text.size(), state});
        }
        MutableAttributedString string(text);
        const ParagraphState *previousState = nullptr;
        QVariant style;
        const auto styleOf = [&](const ParagraphRecord &paragraph) -> const QVariant & {
            static const ParagraphState plain;
            const ParagraphState *state = paragraph.state ? paragraph.state.get() : &plain;
            // Paragraphs in a row often share one state object, so the style is built again just
            // when the pointer changes. The records keep their states alive, and so an address
            // cannot come back as a different state.
            if (state != previousState) {
                style = QVariant::fromValue(paragraphStyle(*state));
                previousState = state;
            }
            return style;
        };
        // The merge further down moves forward through both lists and needs them in rising order,
        // with paragraphs that do not overlap. If that does not hold, the runs are set one by one
        // and the paragraph styles are added over them.
        bool ordered = true;
        for (size_t i = 1; ordered && i < runs.size(); ++i)
            ordered = runs[i - 1].first <= runs[i].first;
        qsizetype lastEnd = 0;
        for (const ParagraphRecord &paragraph : paragraphs) {
            if (paragraph.end <= paragraph.start)
                continue;
            ordered = ordered && paragraph.start >= lastEnd;
            lastEnd = paragraph.end;
        }
        if (!ordered) {
            for (size_t i = 0; i < runs.size(); ++i) {
                qsizetype end = i + 1 < runs.size() ? runs[i + 1].first : text.size();
                if (end > runs[i].first)
                    string.setAttributesRange(runs[i].second, Range{runs[i].first, end - runs[i].first});
            }
            for (const ParagraphRecord &paragraph : paragraphs) {
                if (paragraph.end > paragraph.start)
                    string.addAttributeValueRange(ParagraphStyleAttributeName, styleOf(paragraph),
                                                  Range{paragraph.start, paragraph.end - paragraph.start});
            }
            return std::move(string);
        }
        // Each stretch of one run and one paragraph gets its attributes once,
        // from the start on: adding the paragraph styles afterwards split runs
        // in the middle of the list, each split moving every run after it.
        const qsizetype length = text.size();
        const auto runEnd = [&](size_t i) { return i + 1 < runs.size() ? runs[i + 1].first : length; };
        // Indexes of the current run and paragraph. They just move forward, so the work grows with
        // the number of runs and paragraphs together.
        size_t r = 0, p = 0;
        // Each pass covers the text up to the nearest boundary of either list. With runs from 0
        // and 3 and paragraphs 0 to 5 and 5 to 8, the stretches are 0 to 3, 3 to 5 and 5 to 8.
        for (qsizetype position = 0; position < length;) {
            while (r < runs.size() && runEnd(r) <= position)
                ++r;
            // Paragraphs that are empty or already passed are left behind, so the end of the
            // current one lies beyond the position and the loop moves on.
            while (p < paragraphs.size() && (paragraphs[p].end <= position || paragraphs[p].end <= paragraphs[p].start))
                ++p;
            AttributeDictionary attributes;
            qsizetype next = length;
            if (r < runs.size()) {
                if (runs[r].first <= position) {
                    attributes = runs[r].second;
                    next = runEnd(r);
                } else {
                    // The position lies before the run, so this stretch gets no character
                    // attributes and ends where the run begins.
                    next = runs[r].first;
                }
            }
            if (p < paragraphs.size()) {
                if (paragraphs[p].start <= position) {
                    attributes = attributes.withValue(ParagraphStyleAttributeName, styleOf(paragraphs[p]));
                    next = std::min(next, paragraphs[p].end);
                } else {
                    next = std::min(next, paragraphs[p].start);
                }
            }
            if (!attributes.isEmpty())
                string.setAttributesRange(attributes, Range{position, next - position});
            position = next;
        }
        return std::move(string);
    }

    void finishDocumentAttributes()
    {
        // In the same order as infoTexts and as Title to Generator in Word.
        static const QString *const keys[] = {&TitleDocumentAttribute,   &AuthorDocumentAttribute,
                                              &SubjectDocumentAttribute, &KeywordsDocumentAttribute,
                                              &CommentDocumentAttribute, &CompanyDocumentAttribute,
                                              &GeneratorDocumentAttribute};
        for (int i = 0; i < 7; ++i) {
            QString value = infoTexts[i].trimmed();
            // The generator's text is closed by a semicolon that is not part of its name, so
            // "Editor 2;" becomes "Editor 2".
            if (i == 6 && value.endsWith(u';'))
                value.chop(1);
            if (!value.isEmpty())
                documentAttributes.insert(*keys[i], value);
        }
        // Set for each document that is read, with 720 / 20 = 36 points when the data names no
        // interval.
        documentAttributes.insert(DefaultTabIntervalDocumentAttribute, defaultTab / TwipsPerPoint);
        StringEncoding encoding = TextEncoding::convertEncodingToNSStringEncoding(documentEncoding);
        // An encoding without a counterpart gives 0, and the attribute is left out.
        if (encoding != 0)
            documentAttributes.insert(CharacterEncodingDocumentAttribute, quint32(encoding));
        if (!documentAttributes.contains(DocumentTypeDocumentAttribute))
            documentAttributes.insert(DocumentTypeDocumentAttribute,
                                      directory ? RTFDTextDocumentType : RTFTextDocumentType);
    }
};

RTFReader::RTFReader(const RTFReaderLimits &limits) : m_limits(limits) {}

RTFReader::~RTFReader() = default;

void RTFReader::setAttachmentDirectory(const Ref<FileWrapper> &directory)
{
    // Stays set for later reads until it is replaced. With a null directory the data counts as
    // plain RTF, and attachment groups add nothing to the text.
    m_directory = directory;
}

bool RTFReader::read(const QByteArray &data)
{
    // Cleared first, so that after a failed read the caller finds an empty result and the reason,
    // and nothing from the read before.
    m_result = AttributedString();
    m_documentAttributes.clear();
    m_error.clear();
    // Borrows the limits, the directory and the data for the length of this call.
    Parser parser(m_limits, m_directory, data);
    if (!parser.run()) {
        m_error = parser.error;
        return false;
    }
    parser.finishDocumentAttributes();
    m_result = parser.result();
    m_documentAttributes = parser.documentAttributes;
    return true;
}

} // namespace platform
