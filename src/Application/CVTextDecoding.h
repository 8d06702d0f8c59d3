#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// The text of a plain-text file, trying in turn: the encoding the
// "CVDefaultStringEncoding" default names (given here as its stored value),
// UTF-16 when the data begins with a byte-order mark, UTF-8, Mac Roman.
// Nothing when no encoding decodes it. Empty data is empty text.
std::optional<QString> CVDecodeTextData(const QByteArray &data, const QVariant &defaultEncodingValue);
