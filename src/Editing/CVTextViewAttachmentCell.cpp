/*
 * Keeps the interface's one non-pure member, its defaulted destructor, out of line.
 */
#include "Editing/CVTextViewAttachmentCell.h"

CVTextViewAttachmentCell::~CVTextViewAttachmentCell() = default;
