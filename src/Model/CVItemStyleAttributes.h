#pragma once

#include "Varn/Style/VSAttributeHandle.h"

class VSBoolStyleAttribute;
class VSColorStyleAttribute;
class VSEnumStyleAttribute;
class VSNumberStyleAttribute;
class VSStringStyleAttribute;

// The row attributes the outline adds to the style kit. They shape rows, not
// characters, so each is non-text. Using any of them registers all of them
// in the shared registry, so that files naming them can be read.
namespace CVItemStyleAttributes {
// Makes and registers the attributes once (later calls do nothing).
void registerStyleAttributes();
} // namespace CVItemStyleAttributes

extern const VSAttributeHandle<VSStringStyleAttribute> CVHeadingPrefixStyleAttribute;     // "heading-prefix(com.varngroup.Corvel)"
extern const VSAttributeHandle<VSStringStyleAttribute> CVHeadingSuffixStyleAttribute;     // "heading-suffix(com.varngroup.Corvel)"
extern const VSAttributeHandle<VSBoolStyleAttribute> CVHeadingLowerCaseStyleAttribute;    // "heading-lowercase(com.varngroup.Corvel)"
extern const VSAttributeHandle<VSStringStyleAttribute> CVHeadingTypeStyleAttribute;       // "heading-type(com.varngroup.Corvel)"
extern const VSAttributeHandle<VSBoolStyleAttribute> CVAllowChildSortingStyleAttribute;   // "allow-child-sorting(com.varngroup.Corvel)"
extern const VSAttributeHandle<VSColorStyleAttribute> CVItemGutterColorStyleAttribute;    // "item-gutter-color(com.varngroup.Corvel)"
extern const VSAttributeHandle<VSNumberStyleAttribute> CVItemChildIndentationStyleAttribute; // "item-child-indentation(...)"
extern const VSAttributeHandle<VSNumberStyleAttribute> CVItemToNoteSpaceStyleAttribute;   // "item-to-note-space(...)"
extern const VSAttributeHandle<VSNumberStyleAttribute> CVPreItemSpaceStyleAttribute;      // "item-pre-gap(...)"
extern const VSAttributeHandle<VSNumberStyleAttribute> CVPostItemSpaceStyleAttribute;     // "item-post-gap(...)"
extern const VSAttributeHandle<VSNumberStyleAttribute> CVItemPreChildrenSpaceStyleAttribute; // "item-pre-children-gap(...)"
extern const VSAttributeHandle<VSBoolStyleAttribute> CVItemForcePageBreakStyleAttribute;  // "item-page-break(...)"
// "item-handle-mode(com.varngroup.Corvel)": "always" 0 (default), "never" 1, "hover" 2.
extern const VSAttributeHandle<VSEnumStyleAttribute> CVItemHandleDrawingModeAttribute;
