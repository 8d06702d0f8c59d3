#pragma once

#include "Platform/Foundation/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class CVTextFileLayout;

// The text of a plain-text file. A byte-order mark decides first; then
// zero bytes in every other place (UTF-16 without a mark); then bytes beyond ASCII that are valid UTF-8 read as UTF-8 unless the default
// names a UTF-16 or UTF-32 form; then, in turn, the encoding the
// "CVDefaultStringEncoding" default names (given here as its stored value),
// UTF-8, Mac Roman. Nothing when no encoding decodes it. Empty data is
// empty text.
// How a text file was written, so that saving it back writes it the same way.
struct CVTextFileForm {
    platform::CFStringEncoding encoding = platform::CFStringEncodingUTF8;
    bool byteOrderMark = false;
    QString lineBreak = QStringLiteral("\n"); // "\r\n", "\r" or "\n": the first the text has
    bool finalLineBreak = true; // whether the text ends with one
    // How a list from another program laid out its rows; none for Corvel's own exports.
    std::shared_ptr<CVTextFileLayout> layout;
    // The file's bytes (SHA-1) as read, then as last written back: what
    // another program wrote since is asked about, not written over unseen.
    // Kept by the write itself, which sees the form as const.
    mutable QByteArray bytesDigest;
    // An RTF or RTFD document another program wrote: the RTF export over it
    // would put Corvel's layout of rows in place of the file's own.
    bool richTextFromElsewhere = false;
};

std::optional<QString> CVDecodeTextData(const QByteArray &data, const QVariant &defaultEncodingValue,
                                        CVTextFileForm *form = nullptr);
