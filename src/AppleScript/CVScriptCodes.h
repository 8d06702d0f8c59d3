#pragma once

#include <QString>
#include <QVariant>

// Four-character codes of the object model, carried as their four letters.
namespace CVScriptCodes {

constexpr quint32 code(const char (&c)[5])
{
    return quint32(quint8(c[0])) << 24 | quint32(quint8(c[1])) << 16 | quint32(quint8(c[2])) << 8 | quint32(quint8(c[3]));
}
QString toString(quint32 code);
// A four-letter string or a number; 0 for anything else.
quint32 fromVariant(const QVariant &value);
// "%x" of the old messages: lower-case hexadecimal.
QString hex(quint32 value);

} // namespace CVScriptCodes
