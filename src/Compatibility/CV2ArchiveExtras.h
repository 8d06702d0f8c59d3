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
// yet: colours, level and row styles, column background colours, duration
// formatters and the archived page layout. The reader fills it (already
// checked), the writer writes it back, so opening and saving in this format
// keeps it. The page layout stays the opaque bytes it was: it is never
// unarchived.
struct CV2ArchiveExtras {
    std::optional<QColor> gutterColor;
    std::optional<QColor> alternateColor;
    std::optional<QColor> backgroundColor;
    QVariantList levelStyles;                                     // the "Styles" entries
    QHash<QString, platform::PropertyListDictionary> rowStyles;   // by row identifier
    QHash<QString, QColor> columnBackgroundColors;                // by column identifier
    QHash<QString, platform::Ref<VFTimeSpanFormatter>> timeSpanFormatters; // by column identifier
    QByteArray printInfoArchive;
};
