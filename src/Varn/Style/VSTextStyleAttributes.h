#pragma once

#include "Varn/Style/VSAttributeHandle.h"

class VSStyleAttributeRegistry;
class VSBoolStyleAttribute;
class VSColorStyleAttribute;
class VSEnumStyleAttribute;
class VSFontFamilyStyleAttribute;
class VSNumberStyleAttribute;
class VSTabStopsStyleAttribute;
class VSVectorStyleAttribute;

// The character and paragraph attributes the style kit itself knows. Keys are
// their names in files. The model's row attributes are registered later,
// through the same registry.
namespace VSTextStyleAttributes {
// Adds every attribute below to a registry (the shared one does this first).
void registerInto(VSStyleAttributeRegistry *registry);
} // namespace VSTextStyleAttributes

// Font.
extern const VSAttributeHandle<VSFontFamilyStyleAttribute> VSFontFamilyNameStyleAttribute; // "font-family"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSFontSizeStyleAttribute;           // "font-size", points
// "font-weight": the platform's 0 to 15 scale (5 regular, 9 bold).
extern const VSAttributeHandle<VSNumberStyleAttribute> VSFontWeightStyleAttribute;
extern const VSAttributeHandle<VSBoolStyleAttribute> VSFontItalicStyleAttribute;           // "font-italic"
extern const VSAttributeHandle<VSColorStyleAttribute> VSFontFillColorStyleAttribute;       // "font-fill"
// "font-stroke-color": no colour means the fill colour.
extern const VSAttributeHandle<VSColorStyleAttribute> VSFontStrokeColorStyleAttribute;
// "font-stroke-width": percent of the font size; above 0 outlines without filling.
extern const VSAttributeHandle<VSNumberStyleAttribute> VSFontStrokeWidthStyleAttribute;
extern const VSAttributeHandle<VSNumberStyleAttribute> VSKerningStyleAttribute;            // "kerning"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSLigatureStyleAttribute;           // "ligature"

// Character decorations.
extern const VSAttributeHandle<VSColorStyleAttribute> VSBackgroundColorStyleAttribute;     // "background-color"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSUnderlineStyleStyleAttribute;       // "underline"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSUnderlinePatternStyleAttribute;     // "underline-pattern"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSUnderlineAffinityStyleAttribute;    // "underline-affinity"
extern const VSAttributeHandle<VSColorStyleAttribute> VSUnderlineColorStyleAttribute;      // "underline-color"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSStrikethroughStyleStyleAttribute;   // "strikethrough"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSStrikethroughPatternStyleAttribute; // "strikethrough-pattern"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSStrikethroughAffinityStyleAttribute; // "strikethrough-affinity"
extern const VSAttributeHandle<VSColorStyleAttribute> VSStrikethroughColorStyleAttribute;  // "strikethrough-color"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSBaselineOffsetStyleAttribute;     // "baseline-offset"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSBaselineSuperscriptStyleAttribute; // "superscript"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSObliquenessStyleAttribute;        // "obliqueness"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSExpansionStyleAttribute;          // "expansion"
extern const VSAttributeHandle<VSVectorStyleAttribute> VSShadowVectorStyleAttribute;       // "shadow-offset"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSShadowBlurRadiusStyleAttribute;   // "shadow-blur-radius"
// "shadow-color": no colour means no shadow.
extern const VSAttributeHandle<VSColorStyleAttribute> VSShadowColorStyleAttribute;

// Paragraph.
extern const VSAttributeHandle<VSEnumStyleAttribute> VSParagraphAlignmentStyleAttribute;   // "paragraph-alignment"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSParagraphBaseWritingDirectionStyleAttribute; // "writing-direction"
extern const VSAttributeHandle<VSEnumStyleAttribute> VSParagraphLineBreakModeStyleAttribute; // "line-break"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphFirstLineHeadIndentStyleAttribute; // "first-line-head-indent"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphHeadIndentStyleAttribute; // "head-indent"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphTailIndentStyleAttribute; // "tail-indent"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphSpacingStyleAttribute;   // "paragraph-spacing" (after)
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphSpacingBeforeStyleAttribute; // "paragraph-spacing-before"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphLineSpacingStyleAttribute; // "line-spacing"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphMinimumLineHeightStyleAttribute; // "minimum-line-height"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphMaximumLineHeightStyleAttribute; // "maximum-line-height"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphLineHeightMultipleStyleAttribute; // "line-height-multiple"
extern const VSAttributeHandle<VSTabStopsStyleAttribute> VSParagraphTabStopsStyleAttribute; // "tab-stops"
extern const VSAttributeHandle<VSNumberStyleAttribute> VSParagraphDefaultTabIntervalStyleAttribute; // "default-tab-interval"
