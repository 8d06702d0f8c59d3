#include "Importing/CVMacRoman.h"

#include "Platform/Foundation/TextEncoding.h"

namespace {

// The 256 characters, converted once: a long file is many short runs.
const QString &table()
{
    static const QString characters = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QString decoded = platform::TextEncoding::decodeLossy(all, platform::CFStringEncodingMacRoman);
        if (decoded.size() != 256)
            decoded = QString::fromLatin1(all); // no converter: the ASCII half still reads
        return decoded;
    }();
    return characters;
}

} // namespace

QString CVMacRoman::decode(const char *bytes, qsizetype length)
{
    const QString &characters = table();
    QString out(length, Qt::Uninitialized);
    QChar *target = out.data();
    for (qsizetype i = 0; i < length; ++i)
        target[i] = characters.at(quint8(bytes[i]));
    return out;
}
