#pragma once

// Between the style and its text attributes (VSStyleDisplay.cpp): a change
// that can reach no other style lets go only of what was kept for the style
// itself, so that the many short-lived styles of a read do not empty the memo.
#include "Platform/Text/AttributeDictionary.h"

class QString;
class QVariant;
class VSAttributeMap;
class VSStyle;

void VSForgetTextAttributesOfStyle(const VSStyle *style);

// The text attributes of a style holding the local values of values and
// cascading from base, with one more entry (key and value, which mark names),
// kept like a style's own: runs of one look over the few base styles of a
// column are worked out once, not once a text.
platform::AttributeDictionary VSMarkedTextAttributesUnderStyle(const VSStyle *base, const VSStyle *values,
                                                              const VSAttributeMap *attributeMap, const void *mark,
                                                              const QString &key, const QVariant &value);
