/*
 * Holds the names of foreign pasteboard types and reads a link from whichever of two flavours is
 * present. The program's own link type is asked first; the MIME flavour of browsers is the
 * fallback and is decoded from raw bytes.
 */
#include "Editing/CVPasteboardTypes.h"

#include "Platform/Foundation/Pasteboard.h"

#include <QStringDecoder>

const QString CVURLDPboardType = QStringLiteral("CorePasteboardFlavorType 0x55524C44");
const QString CVTextClippingPboardType = QStringLiteral("CorePasteboardFlavorType 0x54455854");
const QString CVExcelTabbedText1PboardType = QStringLiteral("CorePasteboardFlavorType 0x56414C55");
const QString PXDictionaryBookmarkPasteboardType = QStringLiteral("PXDictionaryBookmarkPasteboardType");
const QString PXAddressIconPboardType = QStringLiteral("Pellix address page icon 1.0");
const QString Safari_BookmarkDictionaryListPboardType = QStringLiteral("BookmarkDictionaryListPboardType");
const QString AddressBook_PeopleUIDsPboardType = QStringLiteral("ABPeopleUIDsPboardType");
const QString CVMozURLMimeType = QStringLiteral("text/x-moz-url");

namespace {

// Browsers write the link flavour as UTF-16 (with or without a byte-order mark), some programs as UTF-8.
QString decodeMozURL(const QByteArray &data)
{
    // UTF-16 text has an even length, and its Latin letters carry a zero byte: "h" is 68 00 in
    // little-endian order. Bytes with neither a mark nor a zero are read as UTF-8.
    if (data.size() >= 2 && data.size() % 2 == 0 &&
        (data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff") || data.contains('\0'))) {
        // Without a big-endian mark the bytes are taken as little-endian.
        QStringDecoder decoder(data.startsWith("\xfe\xff") ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        QString text = decoder(data);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return QString::fromUtf8(data);
}

} // namespace

bool CVPasteboardOffersType(const platform::Pasteboard &pasteboard, const QString &type)
{
    const QStringList types = pasteboard.types();
    if (types.contains(type))
        return true;
    // Only the link type has a second name to look for.
    return type == CVURLDPboardType && types.contains(CVMozURLMimeType);
}

QString CVLinkFlavourTextFromPasteboard(const platform::Pasteboard &pasteboard)
{
    QString text = pasteboard.stringForType(CVURLDPboardType);
    if (text.isEmpty() && pasteboard.types().contains(CVMozURLMimeType))
        text = decodeMozURL(pasteboard.dataForType(CVMozURLMimeType));
    // Cuts at the first NUL, which drops a terminator and whatever follows it.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}
