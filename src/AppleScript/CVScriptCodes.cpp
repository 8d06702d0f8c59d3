/*
 * Converts four-character codes between number and letters, one byte per letter, the first letter
 * highest.
 */
#include "AppleScript/CVScriptCodes.h"

namespace CVScriptCodes {

QString toString(quint32 code)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += QChar(char16_t((code >> shift) & 0xff));
    return s;
}

quint32 fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QString s = value.toString();
        if (s.size() != 4)
            return 0;
        quint32 result = 0;
        for (QChar c : s) {
            if (c.unicode() > 0xff)
                return 0;
            // For "abcd" the result grows 0x61, 0x6162, 0x616263, 0x61626364.
            result = result << 8 | c.unicode();
        }
        return result;
    }
    bool ok = false;
    const qulonglong n = value.toULongLong(&ok);
    // A larger number keeps only its low 32 bits.
    return ok ? quint32(n) : 0;
}

QString hex(quint32 value)
{
    return QString::number(value, 16);
}

} // namespace CVScriptCodes
