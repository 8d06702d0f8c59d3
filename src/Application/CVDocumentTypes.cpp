/*
 * Defines the type names by which documents and exports are told apart, and the test for the
 * native pair. Changing a text breaks matches with values already stored: the save panel reads the
 * last exported type back from the defaults and looks it up among its formats.
 */
#include "Application/CVDocumentTypes.h"

const QString CVXMLDocumentType = QStringLiteral("Corvel 3");
const QString CVXMLTemplateDocumentType = QStringLiteral("Corvel 3 Template");
const QString CVOutlineDocumentType = QStringLiteral("CVOutlineDocumentType");
const QString CVOPMLDocumentType = QStringLiteral("CVOPMLDocumentType");
const QString CVMOREDocumentType = QStringLiteral("CVMOREDocumentType");
const QString CVMORETextDocumentType = QStringLiteral("CVMORETextDocumentType");
const QString CVActaDocumentType = QStringLiteral("CVActaDocumentType");
const QString CVConcurrenceDocumentType = QStringLiteral("CVConcurrenceDocumentType");
const QString CVPlistDocumentType = QStringLiteral("CVPlistDocumentType");
const QString CVStringsDocumentType = QStringLiteral("CVStringsDocumentType");
const QString CVSampleDocumentType = QStringLiteral("CVSampleDocumentType");
const QString CViTunesExportDocumentType = QStringLiteral("CViTunesExportDocumentType");
const QString CVNeatoStringPboardType = QStringLiteral("CVNeatoStringPboardType");
const QString CVRTFPboardType = QStringLiteral("CVRTFPboardType");
const QString CVRTFDPboardType = QStringLiteral("CVRTFDPboardType");
const QString CVKeynoteDocumentType = QStringLiteral("Keynote");
const QString NSStringPboardType = QStringLiteral("NSStringPboardType");

// Exact, case-sensitive match: "Corvel 3 Template" passes, "Keynote" and an empty type do not.
// CVDocument relies on it to choose the native writer and to show the storage choice.
bool CVIsNativeType(const QString &type)
{
    return type == CVXMLDocumentType || type == CVXMLTemplateDocumentType;
}
