#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// Rich text in and out of the exchange formats: RTF, RTFD (a directory
// holding "TXT.rtf" and the attachments' files) and, for reading, HTML.
// Readers answer nullopt and a reason for data they refuse; they never touch
// the file system or the network (the one exception reads the path it is
// given). documentAttributes, when given, receives what the data says about
// the document (see DocumentAttributes.h).
namespace platform {

class FileWrapper;

// Writing ------------------------------------------------------------------

QByteArray RTFFromRangeDocumentAttributes(const AttributedString &string, Range range,
                                          const QVariantMap &documentAttributes = {});
// A directory wrapper: "TXT.rtf" and one file per attachment that holds one.
Ref<FileWrapper> RTFDFileWrapperFromRangeDocumentAttributes(const AttributedString &string, Range range,
                                                            const QVariantMap &documentAttributes = {});
// The RTFD wrapper in serialised form (the pasteboard's RTFD data).
QByteArray RTFDFromRangeDocumentAttributes(const AttributedString &string, Range range,
                                           const QVariantMap &documentAttributes = {});

// Reading ------------------------------------------------------------------

std::optional<AttributedString> attributedStringWithRTFDocumentAttributes(const QByteArray &data,
                                                                          QVariantMap *documentAttributes = nullptr,
                                                                          QString *error = nullptr);
// A directory wrapper as written above, or a regular file of RTF.
std::optional<AttributedString> attributedStringWithRTFDFileWrapperDocumentAttributes(
    const FileWrapper &wrapper, QVariantMap *documentAttributes = nullptr, QString *error = nullptr);
// Serialised RTFD (the pasteboard's form).
std::optional<AttributedString> attributedStringWithRTFDDocumentAttributes(const QByteArray &data,
                                                                           QVariantMap *documentAttributes = nullptr,
                                                                           QString *error = nullptr);
// An RTF file, or an RTFD directory, at path.
std::optional<AttributedString> attributedStringWithPathDocumentAttributes(const QString &path,
                                                                           QVariantMap *documentAttributes = nullptr,
                                                                           QString *error = nullptr);

// The name of the text file inside an RTFD directory.
extern const QString RTFDTextFileName; // "TXT.rtf"

} // namespace platform
