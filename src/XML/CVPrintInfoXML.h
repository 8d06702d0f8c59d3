#pragma once

#include "Platform/Foundation/PrintInfo.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

class VFXMLCursor;
class VFXMLDocument;

// A print setting the file holds as archived data: kept as the bytes read and
// written back unchanged, never unarchived.
using CVPrintInfoCodedValue = platform::ArchivedValue;

// The "print-info" element: the settings of a print info dictionary that
// differ from the shared print info's. Values: float/double ("float"), int
// ("int"), bool ("boolean"), signed char ("char"), QSizeF/QSize ("size"),
// QString ("string"), CVPrintInfoCodedValue ("coded").
namespace CVPrintInfoXML {
QString xmlElementName(); // "print-info"

// The application's shared print info settings the document's are compared with.
QVariantMap sharedPrintInfoDictionary();
void setSharedPrintInfoDictionary(const QVariantMap &dictionary);

// Writes nothing when no setting differs.
void appendXML(VFXMLDocument *document, const QVariantMap &printInfo, const QVariantMap &shared);
// The cursor is inside "print-info". Nothing when it cannot be read (logged).
std::optional<QVariantMap> printInfoFromXML(VFXMLCursor *cursor, const QVariantMap &shared);
} // namespace CVPrintInfoXML
