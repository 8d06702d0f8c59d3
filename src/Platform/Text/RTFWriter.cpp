/*
 * Turns a range of an attributed string into RTF bytes. The body is produced first, paragraph by
 * paragraph and run by run, and the font and colour numbers it uses are handed out as formats are
 * met. The header, which has to list those fonts and colours, is therefore built second and joined
 * in front. Throughout the body, a record of the formatting a reader would have at that point lets
 * each run emit just the differences. That record has to follow RTF's group scoping, so it is
 * saved when a link field opens and restored when the field's braces close.
 */
#include "Platform/Text/RTFWriter.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/DocumentAttributes.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/RTFCodePages.h"
#include "Platform/Text/TextAttachment.h"

#include <QColor>
#include <QSizeF>
#include <QUrl>

#include <cmath>

namespace platform {

namespace {

// Converts points to twips, twentieths of a point, so 36 points become 720. Non-finite input gives
// 0, and the clamp is applied before the conversion to int so that huge values cannot overflow it.
int twips(double points)
{
    if (!std::isfinite(points))
        return 0;
    return int(std::lround(qBound(-1000000.0, points * 20.0, 1000000.0)));
}

// One character format in the units RTF uses: table indexes for font and colours, half points for
// size and baseline. The defaults have to describe the state a reader is in after the \f0\fs24
// that body() writes first, because switchFormat() emits differences from them. A new field also
// needs handling in formatOf() and switchFormat().
struct CharacterFormat {
    int font = 0;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    int underline = 0;
    int strike = 0;
    int superscript = 0;
    int baselineHalfPoints = 0;
    int foreground = 0;
    int background = 0;
    int underlineColor = 0;
    bool operator==(const CharacterFormat &) const = default;
};

// Picks one control word for a combined style value, so earlier tests win: by-word beats double
// and thick, and those beat a dot or dash pattern. The low byte holds the line kind and the bits
// under 0x7F00 the pattern. A pattern not listed falls back to a plain underline.
QByteArray underlineWord(int style)
{
    if (style == UnderlineStyleNone)
        return "\\ulnone";
    if (style & UnderlineByWord)
        return "\\ulw";
    int kind = style & 0xFF;
    if (kind == UnderlineStyleDouble)
        return "\\uldb";
    if (kind == UnderlineStyleThick)
        return "\\ulth";
    switch (style & 0x7F00) {
    case UnderlinePatternDot: return "\\uld";
    case UnderlinePatternDash: return "\\uldash";
    case UnderlinePatternDashDot: return "\\uldashd";
    case UnderlinePatternDashDotDot: return "\\uldashdd";
    default: return "\\ul";
    }
}

// Gives a null string when there is no link, which is also how openLink marks that no field is
// open. URLs are percent-encoded in full; other values are taken as their string form.
QString linkText(const QVariant &link)
{
    if (!link.isValid())
        return {};
    if (link.userType() == QMetaType::QUrl)
        return link.toUrl().toString(QUrl::FullyEncoded);
    return link.toString();
}

} // namespace

// State for a single write() call. body() has to run before header(), since it fills the font and
// colour tables that header() prints, and both append through the same output helpers.
struct RTFWriter::Writer {
    // Held by reference, so the namer passed in has to outlive this object.
    const RTFWriter::AttachmentNamer &namer;
    CFStringEncoding encoding = CFStringEncodingWindowsLatin1;

    // Position in this list is the number written after \f. Entries are appended and not
    // reordered, because the body already refers to them by index. fontFixed runs parallel to it.
    QStringList fonts;
    QList<bool> fontFixed;
    QList<QRgb> colors; // index 0 is the automatic colour
    QString defaultFamily;

    QByteArray out;
    // True when the output ends in a control word, so that plain text coming next needs a space to
    // keep it from being read as part of that word.
    bool needDelimiter = false;
    // The formatting in force for a reader at the end of the output so far. Whatever opens or
    // closes a group around format changes has to keep it in step.
    CharacterFormat current;
    // A single slot is enough because fields are not nested: closeLink() runs before each
    // openLinkTo().
    CharacterFormat savedForField;
    // Target of the field now open, or null when none is.
    QString openLink;

    explicit Writer(const RTFWriter::AttachmentNamer &n) : namer(n) {}

    // Finds or adds a family. The pitch flag is stored when the family is first seen; later calls
    // for the same family just return its index.
    int fontIndex(const QString &family, bool fixed)
    {
        qsizetype index = fonts.indexOf(family);
        if (index < 0) {
            fonts.append(family);
            fontFixed.append(fixed);
            index = fonts.size() - 1;
        }
        return int(index);
    }

    int colorIndex(const QVariant &value)
    {
        QColor color = value.value<QColor>();
        if (!color.isValid())
            return 0;
        // Alpha is dropped by making each stored colour opaque. This also keeps black, 0xFF000000,
        // from matching the 0 placeholder that body() puts at index 0 for the automatic colour.
        QRgb rgb = color.rgb() | 0xFF000000u;
        qsizetype index = colors.indexOf(rgb);
        if (index < 0) {
            colors.append(rgb);
            index = colors.size() - 1;
        }
        return int(index);
    }

    // Translates attributes into a CharacterFormat. It is not a pure query: fonts and colours not
    // seen before are added to the tables, so calling it for text that is not written would leave
    // extra entries there.
    CharacterFormat formatOf(const AttributeDictionary &attributes)
    {
        CharacterFormat f;
        QVariant family = attributes.value(FontFamilyAttributeName);
        f.font = fontIndex(family.isValid() ? family.toString() : defaultFamily,
                           attributes.value(FontFixedPitchAttributeName).toBool());
        QVariant size = attributes.value(FontSizeAttributeName);
        double points = size.isValid() ? size.toDouble() : 12.0;
        // A size of 14.5 points becomes 29 half points; 0 is raised to 1. A missing or non-finite
        // size gives 24, that is 12 points.
        f.halfPoints = std::isfinite(points) ? qBound(1, int(std::lround(points * 2)), 3276) : 24;
        f.bold = attributes.value(FontWeightAttributeName).toInt() >= 600;
        f.italic = attributes.value(FontItalicAttributeName).toBool();
        f.underline = attributes.value(UnderlineStyleAttributeName).toInt();
        f.strike = attributes.value(StrikethroughStyleAttributeName).toInt();
        int superscript = attributes.value(SuperscriptAttributeName).toInt();
        // RTF's \super and \sub carry no level, so just the sign is kept: 2 becomes 1.
        f.superscript = superscript > 0 ? 1 : superscript < 0 ? -1 : 0;
        double baseline = attributes.value(BaselineOffsetAttributeName).toDouble();
        f.baselineHalfPoints = std::isfinite(baseline) ? qBound(-3276, int(std::lround(baseline * 2)), 3276) : 0;
        f.foreground = colorIndex(attributes.value(ForegroundColorAttributeName));
        f.background = colorIndex(attributes.value(BackgroundColorAttributeName));
        // Without an underline the colour is left at 0, so a stray colour attribute neither adds a
        // table entry nor makes two formats look different.
        f.underlineColor = f.underline ? colorIndex(attributes.value(UnderlineColorAttributeName)) : 0;
        return f;
    }

    // Output -------------------------------------------------------------

    void word(const QByteArray &control)
    {
        out += control;
        needDelimiter = true;
    }

    void word(const char *control, int value)
    {
        out += control;
        out += QByteArray::number(value);
        needDelimiter = true;
    }

    // For bytes that need no space before them, such as a brace or a backslash sequence. The flag
    // is cleared, so a caller that ends its bytes with a control word has to set it again, as
    // header() does for the info entries.
    void raw(const QByteArray &bytes)
    {
        out += bytes;
        needDelimiter = false;
    }

    // Spends the pending delimiter. After \b the letter x is written as "\b x"; without the space
    // a reader would see the control word \bx. RTF swallows that one space, so it does not show up
    // as text.
    void textCharacter(char c)
    {
        if (needDelimiter) {
            out += ' ';
            needDelimiter = false;
        }
        out += c;
    }

    void writeText(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            char16_t c = text.at(i).unicode();
            switch (c) {
            case u'\\': raw("\\\\"); continue;
            case u'{': raw("\\{"); continue;
            case u'}': raw("\\}"); continue;
            case u'\t': word("\\tab"); continue;
            case 0x2028: word("\\line"); continue;
            case 0x00A0: raw("\\~"); continue;
            case 0x00AD: raw("\\-"); continue;
            case 0x2011: raw("\\_"); continue;
            default: break;
            }
            if (c >= 0x20 && c < 0x7F) {
                textCharacter(char(c));
                continue;
            }
            // Control characters have no text form here and are dropped, as are attachment
            // characters, which writeRun() deals with. Tab was already handled above.
            if (c < 0x20 || c == 0x7F || c == AttachmentCharacter)
                continue;
            // \uN carries the character; the byte after it is what readers
            // without Unicode show.
            word("\\u", c > 0x7FFF ? int(c) - 0x10000 : int(c));
            QByteArray fallback;
            if (!QChar::isSurrogate(c)) {
                std::optional<QByteArray> bytes = TextEncoding::encode(QString(QChar(c)), encoding);
                if (bytes && bytes->size() == 1)
                    fallback = *bytes;
            }
            if (fallback.isEmpty()) {
                raw("?");
            } else {
                unsigned char b = static_cast<unsigned char>(fallback.at(0));
                if (b >= 0x20 && b < 0x7F && b != '\\' && b != '{' && b != '}')
                    raw(QByteArray(1, char(b)));
                else
                    raw("\\'" + QByteArray::number(b, 16).rightJustified(2, '0'));
            }
        }
    }

    // Writes the control words that lead from the current format to the given one, then records
    // it. Since just differences are written, calling it inside a group that closes without
    // restoring the record would make later text lose its formatting.
    void switchFormat(const CharacterFormat &f)
    {
        if (f == current)
            return;
        if (f.font != current.font)
            word("\\f", f.font);
        if (f.halfPoints != current.halfPoints)
            word("\\fs", f.halfPoints);
        if (f.bold != current.bold)
            word(f.bold ? "\\b" : "\\b0");
        if (f.italic != current.italic)
            word(f.italic ? "\\i" : "\\i0");
        if (f.underline != current.underline)
            word(underlineWord(f.underline));
        if (f.underlineColor != current.underlineColor && f.underline)
            word("\\ulc", f.underlineColor);
        // The old strike is switched off before the new one goes on, because single and double are
        // separate properties in RTF. Going from single to double writes \strike0\striked1.
        if (f.strike != current.strike) {
            if (current.strike)
                word((current.strike & 0xFF) == UnderlineStyleDouble ? "\\striked0" : "\\strike0");
            if (f.strike)
                word((f.strike & 0xFF) == UnderlineStyleDouble ? "\\striked1" : "\\strike");
        }
        if (f.superscript != current.superscript)
            word(f.superscript > 0 ? "\\super" : f.superscript < 0 ? "\\sub" : "\\nosupersub");
        if (f.baselineHalfPoints != current.baselineHalfPoints) {
            if (f.baselineHalfPoints >= 0)
                word("\\up", f.baselineHalfPoints);
            else
                word("\\dn", -f.baselineHalfPoints);
        }
        if (f.foreground != current.foreground)
            word("\\cf", f.foreground);
        if (f.background != current.background) {
            word("\\cb", f.background);
            word("\\chcbpat", f.background);
        }
        current = f;
        if (!f.underline)
            current.underlineColor = 0;
    }

    // The two braces end the field's result and the field itself, and a reader then falls back to
    // the formatting from before the field. The record is reset to match. Does nothing when no
    // field is open, so callers need not check.
    void closeLink()
    {
        if (openLink.isNull())
            return;
        raw("}}");
        openLink = QString();
        current = savedForField;
    }

    // Expects any earlier field to be closed. The result group inherits the surrounding
    // formatting, so the current format stays valid inside it and the link's text continues from
    // there.
    void openLinkTo(const QString &link)
    {
        savedForField = current;
        QString instruction = link;
        // The target sits between quotes in the field instruction, so a quote inside it would end
        // it early. Backslashes and braces are escaped by writeText().
        instruction.replace(u'"', QLatin1String("%22"));
        raw("{\\field{\\*\\fldinst{HYPERLINK \"");
        writeText(instruction);
        raw("\"}}{\\fldrslt ");
        openLink = link;
    }

    // Writes one stretch of a paragraph without its terminator. Neighbouring runs with the same
    // link stay in one field, so a bold word in the middle of a link does not split it. A field
    // may be left open on return; body() closes it.
    void writeRun(const AttributedString &string, Range range, bool allowAttachments)
    {
        string.enumerateAttributesInRange(range, [&](const AttributeDictionary &attributes, Range run, bool &) {
            QString link = linkText(attributes.value(LinkAttributeName));
            if (link != openLink || link.isNull() != openLink.isNull()) {
                closeLink();
                if (!link.isEmpty())
                    openLinkTo(link);
            }
            QStringView text = QStringView(string.string()).mid(run.location, run.length);
            qsizetype start = 0;
            // The loop runs one step past the end so that the last stretch of text is flushed too.
            // In "ab", attachment, "c", the text "ab" is written at index 2, then the attachment,
            // and "c" at index 4.
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text.at(i) != QChar(AttachmentCharacter))
                    continue;
                if (i > start) {
                    switchFormat(formatOf(attributes));
                    writeText(text.mid(start, i - start));
                }
                start = i + 1;
                if (i < text.size() && allowAttachments)
                    writeAttachment(attributes);
            }
        });
    }

    // Tries three forms in turn: the attachment's own RTF representation, a reference to its file
    // under the name the namer gives, then its plain text. If none yields anything, the attachment
    // leaves no trace in the output.
    void writeAttachment(const AttributeDictionary &attributes)
    {
        Ref<TextAttachment> attachment = attributes.attachment();
        if (!attachment)
            return;
        AttributeDictionary plain = attributes.without(AttachmentAttributeName);
        if (std::optional<AttributedString> custom = attachment->createCustomRTFRepresentationWithAttributes(plain)) {
            // The custom text may close the surrounding link or open its own. The outer link is
            // reopened afterwards because writeRun() checks links just at the start of a run, and
            // more text of the same run may follow. Passing false keeps attachments inside the
            // custom text from recursing.
            QString outerLink = openLink;
            writeRun(*custom, Range{0, custom->length()}, false);
            if (openLink != outerLink) {
                closeLink();
                if (!outerLink.isEmpty())
                    openLinkTo(outerLink);
            }
            return;
        }
        Ref<FileWrapper> file = attachment->fileWrapper();
        QString name = file && namer ? namer(file) : QString();
        if (!name.isEmpty()) {
            // The format is switched before the braces open. Inside them, the change would be
            // undone at the closing brace while the record still held it.
            switchFormat(formatOf(plain));
            raw("{{\\NeXTGraphic ");
            writeText(name);
            raw(" \\width0 \\height0}\\'ac}");
            return;
        }
        QString text = attachment->plainTextRepresentation();
        if (!text.isEmpty()) {
            switchFormat(formatOf(plain));
            writeText(text);
        }
    }

    // \pard resets the reader's paragraph formatting, so the style is written in full from RTF's
    // defaults and properties at their default can be left out. Nothing carries over from the
    // previous paragraph.
    void writeParagraphStyle(const ParagraphStyle &style)
    {
        word("\\pard");
        switch (style.alignment()) {
        case LeftTextAlignment: word("\\ql"); break;
        case RightTextAlignment: word("\\qr"); break;
        case CenterTextAlignment: word("\\qc"); break;
        case JustifiedTextAlignment: word("\\qj"); break;
        case NaturalTextAlignment: break;
        }
        if (style.baseWritingDirection() == RightToLeftWritingDirection)
            word("\\rtlpar");
        else if (style.baseWritingDirection() == LeftToRightWritingDirection)
            word("\\ltrpar");
        for (const TextTab &tab : style.tabStops()) {
            // The kind of a tab applies to the \tx that comes after it, so it has to be written
            // first. Left tabs are RTF's default and need no word.
            switch (tab.tabStopType()) {
            case RightTabStopType: word("\\tqr"); break;
            case CenterTabStopType: word("\\tqc"); break;
            case DecimalTabStopType: word("\\tqdec"); break;
            case LeftTabStopType: break;
            }
            word("\\tx", qMax(0, twips(tab.location())));
        }
        // RTF gives the first line relative to the left indent. A head indent of 36 points with a
        // first line at 18 becomes \li720\fi-360.
        int head = twips(style.headIndent());
        int first = twips(style.firstLineHeadIndent());
        if (head)
            word("\\li", head);
        if (first != head)
            word("\\fi", first - head);
        // A positive tail indent counts from the leading edge, which RTF
        // cannot say without the page width; it is left out.
        if (style.tailIndent() < 0)
            word("\\ri", twips(-style.tailIndent()));
        if (style.paragraphSpacingBefore() > 0)
            word("\\sb", twips(style.paragraphSpacingBefore()));
        if (style.paragraphSpacing() > 0)
            word("\\sa", twips(style.paragraphSpacing()));
        // One \sl serves three meanings, so the cases are exclusive and a multiple wins over fixed
        // heights. With \slmult1 it counts 240ths of a line, so 1.5 gives 360. Otherwise a
        // negative value is an exact height, as when minimum and maximum are both 14 points
        // (\sl-280), and a positive one is a minimum. A maximum that differs from the minimum is
        // not written.
        if (style.lineHeightMultiple() > 0) {
            word("\\sl", int(std::lround(qMin(style.lineHeightMultiple(), 1000.0) * 240)));
            word("\\slmult1");
        } else if (style.maximumLineHeight() > 0 && style.maximumLineHeight() == style.minimumLineHeight()) {
            word("\\sl", -twips(style.maximumLineHeight()));
            word("\\slmult0");
        } else if (style.minimumLineHeight() > 0) {
            word("\\sl", twips(style.minimumLineHeight()));
            word("\\slmult0");
        }
        if (style.lineSpacing() > 0)
            word("\\slleading", twips(style.lineSpacing()));
        word("\\pardeftab", qMax(0, twips(style.defaultTabInterval())));
    }

    // Splits the range into paragraphs and writes each one as style, runs and \par. The default
    // family is registered first so that it gets index 0, which the header names in \deff0 and the
    // initial \f0 selects.
    QByteArray body(const AttributedString &string, Range range)
    {
        defaultFamily = defaultTextFont().family();
        current = CharacterFormat();
        // Fonts and colours are collected while the body is written; the
        // tables go in front of it afterwards.
        (void)fontIndex(defaultFamily, false);
        // Fills index 0, the automatic colour, before any call to colorIndex() can hand out
        // numbers.
        colors.append(0);
        word("\\f", 0);
        word("\\fs", 24);
        ParagraphStyle previous;
        bool first = true;
        qsizetype position = range.location;
        qsizetype end = range.location + range.length;
        const QString &text = string.string();
        while (position < end) {
            Range paragraph = string.paragraphRangeForRange(Range{position, 0});
            // The range may end inside a paragraph; the clipped piece then has no terminator and
            // gets no \par.
            qsizetype paragraphEnd = qMin(paragraph.location + paragraph.length, end);
            // The terminator: a line feed, carriage return, CR LF or paragraph separator.
            qsizetype contentEnd = paragraphEnd;
            bool terminated = false;
            if (contentEnd > position) {
                QChar last = text.at(contentEnd - 1);
                if (last == u'\n' || last == u'\r' || last == QChar(0x2029)) {
                    terminated = true;
                    --contentEnd;
                    // CR LF counts as one terminator. For "ab\r\n" starting at 0, the end moves
                    // from 4 to 3 and then to 2, leaving "ab" as content.
                    if (last == u'\n' && contentEnd > position && text.at(contentEnd - 1) == u'\r')
                        --contentEnd;
                }
            }
            // Taken from the paragraph's first character, even when the range starts further in,
            // so a partial paragraph keeps its whole paragraph's style.
            ParagraphStyle style = string.attributesAtIndex(paragraph.location).paragraphStyle();
            // The flag makes the first paragraph write its style even if it equals a
            // default-constructed one.
            if (first || !(style == previous)) {
                writeParagraphStyle(style);
                previous = style;
                first = false;
            }
            if (contentEnd > position)
                writeRun(string, Range{position, contentEnd - position}, true);
            // Fields are closed before \par, so a link running over two paragraphs becomes two
            // fields with the same target.
            closeLink();
            if (terminated) {
                // The terminator has a format of its own, read from its first character. It
                // matters for empty paragraphs, where it is the sole source of the font size.
                switchFormat(formatOf(string.attributesAtIndex(contentEnd)));
                word("\\par");
                raw("\n");
            }
            position = paragraphEnd;
        }
        closeLink();
        return out;
    }

    // Builds everything in front of the body: the opening group, the font and colour tables,
    // document information, then page settings. The group opened here is closed by write().
    QByteArray header(const QVariantMap &attributes)
    {
        QByteArray h;
        int codePage = rtf::codePageForEncoding(encoding);
        h += "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(codePage ? codePage : 1252) + "\\uc1\\deff0";
        double defaultTab = attributes.value(DefaultTabIntervalDocumentAttribute, 36.0).toDouble();
        h += "\\deftab" + QByteArray::number(qMax(1, twips(defaultTab))) + "\n";
        // The body's bytes are set aside so that raw(), word() and writeText() can be reused for
        // the tables, and are put back afterwards.
        QByteArray saved;
        saved.swap(out);
        raw("{\\fonttbl");
        for (qsizetype i = 0; i < fonts.size(); ++i) {
            raw("{");
            word("\\f", int(i));
            word(fontFixed.at(i) ? "\\fmodern" : "\\fnil");
            word("\\fcharset0");
            writeText(fonts.at(i));
            raw(";}");
        }
        // The lone semicolon is the empty entry for the automatic colour, index 0, which is why
        // the loop starts at 1.
        raw("}\n{\\colortbl;");
        for (qsizetype i = 1; i < colors.size(); ++i) {
            QRgb rgb = colors.at(i);
            raw("\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue"
                + QByteArray::number(qBlue(rgb)) + ";");
        }
        raw("}\n{\\*\\generator Corvel;}\n");
        static const std::pair<const QString *, const char *> infoKeys[] = {
            {&TitleDocumentAttribute, "title"},       {&AuthorDocumentAttribute, "author"},
            {&SubjectDocumentAttribute, "subject"},   {&KeywordsDocumentAttribute, "keywords"},
            {&CommentDocumentAttribute, "doccomm"},   {&CompanyDocumentAttribute, "*\\company"},
        };
        bool infoOpen = false;
        for (const auto &[key, control] : infoKeys) {
            QString value = attributes.value(*key).toString();
            if (value.isEmpty())
                continue;
            // The info group is opened by the first non-empty value, so a document without any
            // gets no empty group.
            if (!infoOpen)
                raw("{\\info");
            infoOpen = true;
            raw(QByteArray("{\\") + control);
            // raw() cleared the flag although its bytes end in a control word; without this the
            // value would run into it, as in \titleReport.
            needDelimiter = true;
            writeText(value);
            raw("}");
        }
        if (infoOpen)
            raw("}\n");
        QByteArray tables;
        tables.swap(out);
        out.swap(saved);
        h += tables;
        QByteArray document;
        if (attributes.contains(PaperSizeDocumentAttribute)) {
            QSizeF paper = attributes.value(PaperSizeDocumentAttribute).toSizeF();
            document += "\\paperw" + QByteArray::number(qMax(0, twips(paper.width()))) + "\\paperh"
                + QByteArray::number(qMax(0, twips(paper.height())));
        }
        static const std::pair<const QString *, const char *> margins[] = {
            {&LeftMarginDocumentAttribute, "\\margl"},
            {&RightMarginDocumentAttribute, "\\margr"},
            {&TopMarginDocumentAttribute, "\\margt"},
            {&BottomMarginDocumentAttribute, "\\margb"},
        };
        for (const auto &[key, control] : margins) {
            if (attributes.contains(*key))
                document += control + QByteArray::number(qMax(0, twips(attributes.value(*key).toDouble())));
        }
        if (attributes.contains(ViewZoomDocumentAttribute)) {
            double zoom = attributes.value(ViewZoomDocumentAttribute).toDouble();
            if (std::isfinite(zoom) && zoom > 0)
                document += "\\viewscale" + QByteArray::number(int(std::lround(qMin(zoom, 10000.0))));
        }
        if (!document.isEmpty())
            h += document + "\n";
        return h;
    }
};

QByteArray RTFWriter::write(const AttributedString &string, Range range, const QVariantMap &documentAttributes)
{
    Writer writer(m_namer);
    QVariant encodingValue = documentAttributes.value(CharacterEncodingDocumentAttribute);
    if (encodingValue.isValid()) {
        CFStringEncoding encoding =
            TextEncoding::convertNSStringEncodingToEncoding(StringEncoding(encodingValue.toUInt()));
        // UTF-8 is passed over because its non-ASCII characters take several bytes, so not one of
        // them could serve as a one-byte fallback. An encoding without a code page could not be
        // named in the header. In both cases Windows Latin 1 stays.
        if (rtf::codePageForEncoding(encoding) && encoding != CFStringEncodingUTF8)
            writer.encoding = encoding;
    }
    // Range checks as the string's own accessors make them.
    (void)string.attributedSubstringFromRange(Range{range.location, 0});
    if (range.length > 0)
        (void)string.attributesAtIndex(range.location + range.length - 1);
    // This order is required: the header lists the fonts and colours that writing the body
    // collects.
    QByteArray body = writer.body(string, range);
    QByteArray result = writer.header(documentAttributes);
    result += body;
    result += "}\n";
    return result;
}

} // namespace platform
