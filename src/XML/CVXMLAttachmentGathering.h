#pragma once

#include <QList>

class CVItem;
class CVOutline;

namespace platform {
class FileWrapper;
}

namespace CVXMLAttachmentGathering {

// Puts the files of the attachments embedded in rich text into a package
// folder, where the writer then names them: for rows given, each row's
// rich-text cells and note and then its children; for the whole document
// (null rows) the root row's tree, the outline title and every page kind's
// headers and footers. Values are not created for this.
void gatherAttachmentsForItemsIntoFileWrapper(CVOutline *outline, const QList<CVItem *> *items,
                                              platform::FileWrapper *fileWrapper);

} // namespace CVXMLAttachmentGathering
