/*
 * Collects an export as text and converts it to bytes, either whole or in pieces handed to a sink.
 * Both ways fill m_resultString through appendRepresentationForItems. In a sink export
 * didAppendItem passes text on once enough has gathered, and a last writePendingText call sends
 * the rest. m_sink is set only for the length of such an export, so didAppendItem does nothing in
 * the others. Line feeds become m_lineBreak only on the way to bytes, so the string form keeps
 * them.
 */
#include "Exporting/CVStringExporter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>

using platform::CFStringEncoding;
using platform::TextEncoding;

const QString CVStringExporter::DefaultStringEncodingKey = QStringLiteral("CVDefaultStringEncoding");

CFStringEncoding CVStringExporter::encodingForDefaultsKey(const QString &key)
{
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(key);
    if (!value.isValid())
        return platform::CFStringEncodingInvalidId;
    const CFStringEncoding encoding = TextEncoding::encodingForDefaultValue(value);
    // A stored encoding that is not available here counts as no setting, so callers go on to their
    // next fallback.
    if (encoding != platform::CFStringEncodingInvalidId && !TextEncoding::isEncodingAvailable(encoding))
        return platform::CFStringEncodingInvalidId;
    return encoding;
}

CFStringEncoding CVStringExporter::defaultStringEncoding()
{
    return encodingForDefaultsKey(DefaultStringEncodingKey);
}

CFStringEncoding CVStringExporter::encoding() const
{
    // Read when first asked: a constructor cannot ask its subclass.
    if (m_encoding == platform::CFStringEncodingInvalidId) {
        // The answer is kept, so a default changed later does not reach this exporter.
        m_encoding = classDefaultStringEncoding();
        if (m_encoding == platform::CFStringEncodingInvalidId)
            m_encoding = platform::CFStringEncodingUTF8;
    }
    return m_encoding;
}

void CVStringExporter::setEncoding(CFStringEncoding encoding)
{
    if (encoding != platform::CFStringEncodingInvalidId)
        m_encoding = encoding;
}

void CVStringExporter::indentToLevel(int level)
{
    // Widened before multiplying, so a large level cannot overflow int; level 3 at 2 spaces gives
    // 6.
    if (shouldAddWhitespace() && level > 0 && m_spacesPerLevel > 0)
        m_resultString.append(QString(qsizetype(level) * m_spacesPerLevel, QLatin1Char(' ')));
}

QString CVStringExporter::stringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    m_resultString = QString();
    // Runs on return and when the walk throws. The returned string is constructed first, so
    // clearing the member does not empty it.
    struct Clear {
        QString &s;
        ~Clear() { s = QString(); }
    } clear{m_resultString};
    appendRepresentationForItems(items, includeColumnTitles);
    return QString(m_resultString);
}

namespace {
[[noreturn]] void raiseCannotEncode(CFStringEncoding encoding)
{
    platform::Exception::raise(
        platform::Exception::GenericException,
        QCoreApplication::translate("CVStringExporter",
                                    "The document contains characters that can not be saved with the selected text "
                                    "encoding '%1'. Please use the Text preference pane to select an encoding that "
                                    "includes the necessary characters; the encoding 'Other %2 Unicode (UTF-8)' is "
                                    "appropriate for most situations.")
            .arg(TextEncoding::nameOfEncoding(encoding), QString(QChar(0x2023))));
}
} // namespace

QByteArray CVStringExporter::encodeOrRaise(const QString &text, CFStringEncoding encoding)
{
    // No bytes means the text does not fit the encoding; that raises instead of returning a
    // partial result.
    if (std::optional<QByteArray> bytes = TextEncoding::encode(text, encoding))
        return *bytes;
    raiseCannotEncode(encoding);
}

QByteArray CVStringExporter::representationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    const QString text = stringRepresentationForItems(items, includeColumnTitles);
    return encodeOrRaise(m_lineBreak == QLatin1String("\n") ? text : withLineBreaks(text), encoding());
}

QString CVStringExporter::withLineBreaks(QStringView text) const
{
    QString out;
    // The exact final size: two line feeds turned into "\r\n" add 2 * (2 - 1) = 2 characters.
    out.reserve(text.size() + text.count(QLatin1Char('\n')) * (m_lineBreak.size() - 1));
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), from)) {
        out.append(text.sliced(from, at - from));
        out.append(m_lineBreak);
        from = at + 1;
    }
    out.append(text.sliced(from));
    return out;
}

namespace {
// About 512 KB of text: warm in the caches, few calls to the sink.
constexpr qsizetype WrittenPieceCharacters = 256 * 1024;
} // namespace

bool CVStringExporter::writeRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles,
                                                   const ByteSink &sink)
{
    m_resultString = QString();
    // Points at the caller's object, so it must not outlive this call; Clear resets it even when a
    // row raises.
    m_sink = &sink;
    m_sinkRefused = false;
    struct Clear {
        CVStringExporter &e;
        ~Clear()
        {
            e.m_resultString = QString();
            e.m_pieceBytes = QByteArray();
            e.m_sink = nullptr;
        }
    } clear{*this};
    appendRepresentationForItems(items, includeColumnTitles);
    writePendingText(true);
    return !m_sinkRefused;
}

void CVStringExporter::didAppendItem()
{
    // Size is tested only here, so a piece can exceed the limit by whatever was appended since the
    // last test.
    if (m_sink && m_resultString.size() >= WrittenPieceCharacters)
        writePendingText(false);
}

void CVStringExporter::writePendingText(bool all)
{
    // The walk goes on after a refusal, so later text is dropped here to keep it from piling up.
    if (m_sinkRefused) {
        m_resultString.resize(0);
        return;
    }
    if (encoding() != platform::CFStringEncodingUTF8) {
        // Other encodings may keep state across the text (a byte order mark, shifts): encoded whole.
        if (!all)
            return;
        m_pieceBytes = encodeOrRaise(m_lineBreak == QLatin1String("\n") ? m_resultString : withLineBreaks(m_resultString),
                                     encoding());
        m_resultString.resize(0);
    } else {
        // With 262144 characters ending in a first half, 262143 are written and one stays for the
        // next piece. The last call holds nothing back.
        qsizetype size = m_resultString.size();
        // A pair's first half waits for its second, so a piece never splits a character.
        if (!all && size > 0 && m_resultString.at(size - 1).isHighSurrogate())
            --size;
        m_pieceBytes.resize(0);
        const QStringView piece = QStringView(m_resultString).first(size);
        // The converted string is a temporary that lives until this whole expression ends; a view
        // of it stored beforehand would dangle.
        if (!TextEncoding::encodeAppending(m_lineBreak == QLatin1String("\n") ? piece : QStringView(withLineBreaks(piece)),
                                           encoding(), m_pieceBytes))
            raiseCannotEncode(encoding());
        // Must follow the encoding, because piece is a view into this string.
        m_resultString.remove(0, size);
    }
    // Empty pieces are not sent, so an export without text succeeds without calling the sink.
    if (!m_pieceBytes.isEmpty() && !(*m_sink)(m_pieceBytes.constData(), m_pieceBytes.size())) {
        m_sinkRefused = true;
        m_resultString.resize(0);
    }
}
