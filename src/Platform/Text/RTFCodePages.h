#pragma once

#include "Platform/Foundation/TextEncoding.h"

// The code pages and font character sets of RTF, as text encodings.
namespace platform::rtf {

// \ansicpgN: the encoding of a Windows or DOS code page; InvalidId when unknown.
CFStringEncoding encodingForCodePage(int codePage);
// The code page of an encoding, for \ansicpg; 0 when RTF has none for it.
int codePageForEncoding(CFStringEncoding encoding);
// \fcharsetN: the encoding of a font character set; InvalidId for the
// document's own (0, ANSI) and for those we do not know.
CFStringEncoding encodingForCharset(int charset);

} // namespace platform::rtf
