/*
 * Turns HTML bytes into an attributed string by letting Qt parse them into a QTextDocument that
 * refuses every resource, then walking its blocks and fragments. The walk collects the plain text,
 * the runs of equal character attributes and the range of each paragraph. Only when the text is
 * complete is the result built: text first, then the runs, then the paragraph styles. The two
 * format helpers translate Qt's block and character formats into the platform's own attributes.
 */
#include "Platform/Text/HTMLImport.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/DocumentAttributes.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace platform {

namespace {

// A document that loads nothing: every resource it is asked for is refused
// and noted, and its own provider stands in front of any process-wide one.
class RefusingTextDocument : public QTextDocument {
public:
    explicit RefusingTextDocument(QList<QUrl> *refused) : m_refused(refused)
    {
        // A resource can be asked for through the provider or through loadResource, so both note
        // the URL and answer with an invalid QVariant.
        setResourceProvider([this](const QUrl &url) {
            note(url);
            return QVariant();
        });
    }

protected:
    QVariant loadResource(int, const QUrl &url) override
    {
        note(url);
        return QVariant();
    }

private:
    void note(const QUrl &url)
    {
        // The list is optional, and a URL asked for several times, or through both routes, is
        // noted once.
        if (m_refused && !m_refused->contains(url))
            m_refused->append(url);
    }
    // Borrowed from the caller and may be null; it has to outlive the document.
    QList<QUrl> *m_refused;
};

ParagraphStyle paragraphStyleOfBlock(const QTextBlockFormat &format, double indentWidth)
{
    ParagraphStyle style;
    style.setTabStops({});
    Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        style.setAlignment(CenterTextAlignment);
    else if (alignment & Qt::AlignJustify)
        style.setAlignment(JustifiedTextAlignment);
    else if ((alignment & Qt::AlignRight) && !(alignment & Qt::AlignAbsolute))
        style.setAlignment(RightTextAlignment);
    else if (alignment & Qt::AlignRight)
        style.setAlignment(RightTextAlignment);
    if (format.layoutDirection() == Qt::RightToLeft)
        style.setBaseWritingDirection(RightToLeftWritingDirection);
    // Indent levels are turned into a distance: a left margin of 10 with one level of width 40
    // gives a head indent of 50. The bounds keep odd values in the HTML from producing negative or
    // enormous indents.
    double head = qBound(0.0, format.leftMargin() + format.indent() * indentWidth, 10000.0);
    style.setHeadIndent(head);
    // The text indent is relative to the head: with a head of 50, -20 starts the first line at 30,
    // and -80 is held at 0.
    style.setFirstLineHeadIndent(qBound(0.0, head + format.textIndent(), 10000.0));
    // A tail indent of zero or less is measured back from the right edge by LayoutManager, and a
    // positive one from the left, hence the minus sign.
    if (format.rightMargin() > 0)
        style.setTailIndent(-qMin(format.rightMargin(), 10000.0));
    style.setParagraphSpacingBefore(qBound(0.0, format.topMargin(), 10000.0));
    style.setParagraphSpacing(qBound(0.0, format.bottomMargin(), 10000.0));
    QList<TextTab> tabs;
    for (const QTextOption::Tab &tab : format.tabPositions()) {
        TextTabType type = tab.type == QTextOption::RightTab    ? RightTabStopType
                           : tab.type == QTextOption::CenterTab ? CenterTabStopType
                           : tab.type == QTextOption::DelimiterTab ? DecimalTabStopType
                                                                   : LeftTabStopType;
        tabs.append(TextTab(type, qBound(0.0, tab.position, 100000.0)));
    }
    // Set even when the list is empty, so that a block without tabs ends up with no explicit stops
    // and just the 36 point interval, half an inch.
    style.setTabStops(tabs);
    style.setDefaultTabInterval(36);
    return style;
}

AttributeDictionary attributesOfFormat(const QTextCharFormat &format)
{
    AttributeDictionary attributes = attributesWithFont({}, format.font());
    if (format.fontUnderline())
        attributes.setValue(UnderlineStyleAttributeName, int(UnderlineStyleSingle));
    if (format.fontStrikeOut())
        attributes.setValue(StrikethroughStyleAttributeName, int(UnderlineStyleSingle));
    if (format.foreground().style() != Qt::NoBrush)
        attributes.setValue(ForegroundColorAttributeName, format.foreground().color());
    if (format.background().style() != Qt::NoBrush)
        attributes.setValue(BackgroundColorAttributeName, format.background().color());
    // The attribute holds a level, positive for raised text and negative for lowered text; other
    // alignments leave it unset.
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        attributes.setValue(SuperscriptAttributeName, 1);
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        attributes.setValue(SuperscriptAttributeName, -1);
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        QUrl url(format.anchorHref(), QUrl::StrictMode);
        // Only a valid absolute address is stored as a QUrl. A relative one such as page.html, or
        // one that strict parsing rejects, is kept as the original string so that its text is not
        // lost.
        if (url.isValid() && !url.isRelative())
            attributes.setValue(LinkAttributeName, url);
        else
            attributes.setValue(LinkAttributeName, format.anchorHref());
    }
    return attributes;
}

} // namespace

std::optional<AttributedString> attributedStringWithHTMLDocumentAttributes(const QByteArray &data,
                                                                           QVariantMap *documentAttributes,
                                                                           QString *error,
                                                                           QList<QUrl> *refusedResources)
{
    // Checked before decoding, so an oversized input costs no further memory. Exactly the limit,
    // 67108864 bytes, is still accepted, and on refusal documentAttributes is left untouched.
    if (data.size() > MaxHTMLImportBytes) {
        if (error)
            *error = QStringLiteral("The HTML is larger than %1 bytes.").arg(MaxHTMLImportBytes);
        return std::nullopt;
    }
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    // The decoder is invalid when the HTML names a character set Qt does not support.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString html = decoder.decode(data);

    RefusingTextDocument document(refusedResources);
    document.setDefaultFont(defaultTextFont());
    document.setHtml(html);

    MutableAttributedString result;
    QString text;
    std::vector<std::pair<qsizetype, AttributeDictionary>> runs;
    std::vector<std::pair<Range, ParagraphStyle>> paragraphs;
    auto append = [&](const QString &piece, const AttributeDictionary &attributes) {
        if (piece.isEmpty())
            return;
        // A run records just its start, taken before the piece is added. Two bold pieces of 2
        // characters followed by a plain one give runs at 0 and 4.
        if (runs.empty() || !(runs.back().second == attributes))
            runs.emplace_back(text.size(), attributes);
        text += piece;
    };
    const double indentWidth = document.indentWidth();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        qsizetype start = text.size();
        // The marker is not part of the block's own text, so it is written out as characters, with
        // a tab between it and the item.
        if (QTextList *list = block.textList())
            append(list->itemText(block) + u'\t', attributesOfFormat(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString piece = fragment.text();
            // Images and other objects are not carried over.
            piece.remove(QChar::ObjectReplacementCharacter);
            append(piece, attributesOfFormat(fragment.charFormat()));
        }
        // Line ends go between blocks, so the last block adds none. Each one belongs to the
        // paragraph it closes and is covered by that paragraph's range.
        if (block.next().isValid())
            append(QStringLiteral("\n"), attributesOfFormat(block.charFormat()));
        // An empty last block contributes no characters, so there is nothing for a style to sit
        // on.
        if (text.size() > start)
            paragraphs.emplace_back(Range{start, text.size() - start},
                                    paragraphStyleOfBlock(block.blockFormat(), indentWidth));
    }
    result.replaceCharactersInRangeWithString(Range{0, 0}, text);
    for (size_t i = 0; i < runs.size(); ++i) {
        // A run ends where the next begins, and the last one at the end of the text.
        qsizetype end = i + 1 < runs.size() ? runs[i + 1].first : text.size();
        result.setAttributesRange(runs[i].second, Range{runs[i].first, end - runs[i].first});
    }
    // Added as a single attribute after the runs are set, so that it joins their character
    // attributes.
    for (const auto &[range, style] : paragraphs)
        result.addAttributeValueRange(ParagraphStyleAttributeName, QVariant::fromValue(style), range);
    if (documentAttributes) {
        // Whatever the caller's map held before is dropped.
        documentAttributes->clear();
        documentAttributes->insert(DocumentTypeDocumentAttribute, HTMLTextDocumentType);
        QString title = document.metaInformation(QTextDocument::DocumentTitle);
        if (!title.isEmpty())
            documentAttributes->insert(TitleDocumentAttribute, title);
    }
    return AttributedString(result);
}

} // namespace platform
