/*
 * Defines the strings that serve as keys for document variables and their values. They are
 * namespace-scope objects, with no guaranteed order of initialisation against statics in other
 * source files, so a static initialiser elsewhere must not read them.
 */
#include "Model/CVVariableIdentifiers.h"

const QString CVPageNumberVariableIdentifier = QStringLiteral("CVPageNumberVariableIdentifier");
const QString CVPageCountVariableIdentifier = QStringLiteral("CVPageCountVariableIdentifier");
const QString CVDocumentFilenameVariableIdentifier = QStringLiteral("CVDocumentFilenameVariableIdentifier");
const QString CVDocumentTitleVariableIdentifier = QStringLiteral("CVDocumentTitleVariableIdentifier");
const QString CVSectionTitleVariableIdentifier = QStringLiteral("CVSectionTitleVariableIdentifier");
const QString CVPrintJobTimestampVariableIdentifier = QStringLiteral("CVPrintJobTimestampVariableIdentifier");
const QString CVDocumentTimestampVariableIdentifier = QStringLiteral("CVDocumentTimestampVariableIdentifier");
