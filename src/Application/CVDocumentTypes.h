#pragma once

#include <QString>

// Document type names; documents and defaults store them.
extern const QString CVXMLDocumentType;          // "Corvel 3"
extern const QString CVXMLTemplateDocumentType;  // "Corvel 3 Template"
extern const QString CVOutlineDocumentType;      // "CVOutlineDocumentType" (previous version)
extern const QString CVOPMLDocumentType;
extern const QString CVMOREDocumentType;
extern const QString CVMORETextDocumentType;
extern const QString CVActaDocumentType;
extern const QString CVConcurrenceDocumentType;
extern const QString CVPlistDocumentType;
extern const QString CVStringsDocumentType;
extern const QString CVSampleDocumentType;
extern const QString CViTunesExportDocumentType;
extern const QString CVNeatoStringPboardType;
extern const QString CVRTFPboardType;
extern const QString CVRTFDPboardType;
extern const QString CVKeynoteDocumentType;      // "Keynote"
extern const QString NSStringPboardType;         // plain tab-separated text

// The two types that may be stored compressed.
bool CVIsNativeType(const QString &type);
