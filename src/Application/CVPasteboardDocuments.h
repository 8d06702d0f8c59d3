#pragma once

// Points the pasteboard owner at temporary CVDocuments: the rows it converts
// for other programs are loaded as a native document, with no window, and
// closed again.
void CVInstallPasteboardDocumentLoader();
