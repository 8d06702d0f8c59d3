#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/RefCounted.h"

class VSStyle;
class VSStyleContext;

// Styles as property lists in synchronised records: the local values by
// attribute key (numbers, booleans, strings; colours as "r g b a" and
// offsets as "x y"), and the named styles it inherits under "inherit" by
// identifier. Tab stops and pattern colours do not travel.
namespace CVSyncStylePropertyList {
platform::PropertyListDictionary createPropertyList(const VSStyle *style);
// A new style of the values in the context, cascading from the target's
// cascade; unknown keys and values of the wrong kind are passed over.
platform::Ref<VSStyle> createStyle(const platform::PropertyListDictionary &propertyList, VSStyle *cascadeFrom);
// Gives the target the values of a style made from the property list;
// without redundant values, values the cascade gives anyway are dropped.
void applyToStyle(const platform::PropertyListDictionary &propertyList, VSStyle *target, bool allowRedundantValues);
} // namespace CVSyncStylePropertyList
