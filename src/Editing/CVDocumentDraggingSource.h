#pragma once

class CVDocumentInterface;

// A dragging source that belongs to a document (an attachment dragged out of
// a cell). A drop into a window of the same document moves rather than copies.
class CVDocumentDraggingSource {
public:
    virtual ~CVDocumentDraggingSource();
    virtual CVDocumentInterface *draggingSourceDocument() const = 0;
};
