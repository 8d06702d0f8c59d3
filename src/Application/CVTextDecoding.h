#pragma once

#include "Platform/Foundation/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class CVTextFileLayout;
class QIODevice;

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
    // The file's bytes (CVTextBytesDigest) as read, then as last written back:
    // what another program wrote since is asked about, not written over unseen.
    // Kept by the write itself, which sees the form as const.
    mutable QByteArray bytesDigest;
    // The digest of the bytes a save is writing, which become bytesDigest only
    // once the save has put them in place: a save that failed left the file as it was.
    mutable QByteArray writingDigest;
    // An RTF or RTFD document another program wrote: the RTF export over it
    // would put Corvel's layout of rows in place of the file's own.
    bool richTextFromElsewhere = false;
};

// The digest of a text file's bytes a form keeps: XXH3 (64 bits), as the
// native file's stamp, at memory speed (SHA-1 was a fifth of a large list's
// decoding). A form stored by an earlier version holds SHA-1, told by its
// length, and is still compared as SHA-1.
class CVTextBytesDigest {
public:
    // Digests as `like` was made; a new digest when it is empty.
    explicit CVTextBytesDigest(const QByteArray &like = QByteArray());
    ~CVTextBytesDigest();
    CVTextBytesDigest(const CVTextBytesDigest &) = delete;
    CVTextBytesDigest &operator=(const CVTextBytesDigest &) = delete;

    void reset();
    void addData(QByteArrayView bytes);
    // False when the device could not be read to its end.
    bool addData(QIODevice &device);
    QByteArray result() const;

    static QByteArray of(QByteArrayView bytes, const QByteArray &like = QByteArray());

private:
    struct State;
    std::unique_ptr<State> m_state;
};

std::optional<QString> CVDecodeTextData(const QByteArray &data, const QVariant &defaultEncodingValue,
                                        CVTextFileForm *form = nullptr);
