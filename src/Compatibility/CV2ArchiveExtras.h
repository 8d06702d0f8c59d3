#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <optional>


// What a file of the previous version says that the outline has no place for
// yet: duration formatters and the archived page layout. The reader fills it (already
// checked), the writer writes it back, so opening and saving in this format
// keeps it. The page layout stays the opaque bytes it was: it is never
// unarchived.
struct CV2ArchiveExtras {
    QHash<QString, platform::Ref<VFTimeSpanFormatter>> timeSpanFormatters; // by column identifier
    QByteArray printInfoArchive;
};
