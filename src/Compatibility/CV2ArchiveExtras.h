#pragma once

#include <QByteArray>


// What a file of the previous version says that the outline has no place for
// yet: the archived page layout. The reader fills it (already
// checked), the writer writes it back, so opening and saving in this format
// keeps it. The page layout stays the opaque bytes it was: it is never
// unarchived.
struct CV2ArchiveExtras {
    QByteArray printInfoArchive;
};
