#pragma once

#include <QString>

// The identifiers of the document variables; documents store them, so each
// is its own name.
extern const QString CVPageNumberVariableIdentifier;        // "CVPageNumberVariableIdentifier"
extern const QString CVPageCountVariableIdentifier;         // "CVPageCountVariableIdentifier"
extern const QString CVDocumentFilenameVariableIdentifier;  // "CVDocumentFilenameVariableIdentifier"
extern const QString CVDocumentTitleVariableIdentifier;     // "CVDocumentTitleVariableIdentifier"
extern const QString CVSectionTitleVariableIdentifier;      // "CVSectionTitleVariableIdentifier"
extern const QString CVPrintJobTimestampVariableIdentifier; // "CVPrintJobTimestampVariableIdentifier"
extern const QString CVDocumentTimestampVariableIdentifier; // "CVDocumentTimestampVariableIdentifier"
