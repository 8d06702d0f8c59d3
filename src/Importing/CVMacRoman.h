#pragma once

#include <QByteArray>
#include <QString>

// Mac OS Roman text of the classic Mac programs' files, one character per
// byte, so character indexes of the file stay indexes of the string.
namespace CVMacRoman {
QString decode(const char *bytes, qsizetype length);
inline QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }
} // namespace CVMacRoman
