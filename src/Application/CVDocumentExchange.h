#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QStringList>

#include <functional>

class QComboBox;
class QJsonObject;
class CVDocument;
class CVOutline;
struct CVTextFileForm;

namespace platform {
class Document;
class DocumentController;
class FileWrapper;
}

// The foreign formats a document reads and writes: their entries in the
// document-type table (extensions, names shown in panels), the readers
// that import them into a fresh outline and the writers that export the
// top rows through the exporters.
namespace CVDocumentExchange {

// Adds the foreign types to the controller's table and installs their
// readers, writers and display names (once per process for the latter).
void registerDocumentTypes(platform::DocumentController &controller,
                           const std::function<platform::Ref<platform::Document>()> &factory);
void registerReadersAndWriters();

// The types the Export and Save As panels offer after the native one, in order.
QStringList exportTypes();
// The user-visible name of a type ("OPML", "Rich Text Format (RTF)", ...);
// the type itself for one this file does not know.
QString displayNameForType(const QString &type);
// Fills an empty format pop-up with the native type and the export types.
void fillFormatPopUp(QComboBox *popUp);

// The file of one export type for the document's top rows; raises what the
// exporter raises (text the chosen encoding cannot hold).
platform::Ref<platform::FileWrapper> fileWrapperForType(CVDocument &document, const QString &type);
// Reads a file of one foreign type into the document's fresh outline.
bool readFileWrapperOfType(CVDocument &document, platform::FileWrapper *wrapper, const QString &type);

// How the file an untitled outline was read from was written, as kept beside
// its backup, and that form again for the outline read from the backup: a
// list's lines are read again from the file while it holds the bytes read;
// otherwise only its indent unit and marker stay. False for nothing usable.
QJsonObject describeTextFileForm(const CVTextFileForm &form);
bool textFileFormFromDescription(const QJsonObject &kept, const QString &path, CVOutline *outline, CVTextFileForm &form);

} // namespace CVDocumentExchange
