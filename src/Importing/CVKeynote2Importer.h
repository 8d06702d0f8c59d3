#pragma once

#include "Importing/CVKeynoteImporter.h"
#include "Platform/Foundation/RefCounted.h"

class CVItem;
class VFXMLDocument;
class VFXMLElement;

// Reads a Keynote 2 presentation ("index.apxl.gz"): a top-level row per
// slide, its headlines as the slide row's text and the rows below it by
// depth, its notes as the row's note; plain text with line breaks.
class CVKeynote2Importer : public CVKeynoteImporter {
public:
    // Headlines deeper than this sit at this depth: a depth makes that many
    // rows, and a file must not make millions of them.
    static constexpr int MaximumDepth = 64;

    // Null without "index.apxl.gz" (silently) or when it does not parse (logged).
    static std::unique_ptr<CVKeynote2Importer> create(platform::FileWrapper *wrapper, CVOutline *outline);
    CVKeynote2Importer(CVOutline *outline, VFXMLDocument *document);
    ~CVKeynote2Importer() override;

    bool performImport() override;

    // The text of an "sf:layout": its paragraphs run together, "sf:br" as newlines.
    static QString _copyTextOfLayout(VFXMLElement *layout);

private:
    void _processSlideItem(VFXMLElement *slide, CVItem *item);

    platform::Ref<CVOutline> m_outline;
    platform::Ref<VFXMLDocument> m_document;
};
