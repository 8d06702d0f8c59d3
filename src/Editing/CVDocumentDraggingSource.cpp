/*
 * Gives the dragging source interface its out-of-line virtual destructor.
 */
#include "Editing/CVDocumentDraggingSource.h"

CVDocumentDraggingSource::~CVDocumentDraggingSource() = default;
