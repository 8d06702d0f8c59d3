#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"

class VSStyle;

// Row and level styles of the previous version's files, on the style kit's
// styles. Dictionaries are those that cv2_sanitizedStylePropertyList kept.

// "TextColor" sets the font fill colour, "TextFont" the font family and size;
// with the style's change notifications off.
void CV2_FillStyleFromPropertyList(VSStyle *style, const platform::PropertyListDictionary &propertyList);
// The style's fill colour and font, both always.
platform::PropertyListDictionary CV2_PropertyListFromStyle(const VSStyle *style);

// Colour and font, then "Heading", then "ShouldAllowSorting".
void CV2_FillLevelStyleFromPropertyList(VSStyle *style, const platform::PropertyListDictionary &propertyList);
// Colour and font only where they differ from the previous level's (always without one).
platform::PropertyListDictionary CV2_PropertyListFromLevelStyleWithPreviousStyle(const VSStyle *style, const VSStyle *previous);

// Prefix and postfix (empty when missing), lower case (no when missing), type (none when missing).
void CV2_AddHeadingStylesFromPropertyList(VSStyle *style, const platform::PropertyListDictionary &heading);
platform::PropertyListDictionary CV2_PropertyListForHeadingStyles(const VSStyle *style);
