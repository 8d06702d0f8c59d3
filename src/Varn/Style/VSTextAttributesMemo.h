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

// How many styles the process has made so far (diagnostics and tests).
quint64 VSStylesMadeCount();

// The text attributes of a style holding the local values of values and
// cascading from base, with one more entry (key and value, which mark names),
// kept like a style's own: runs of one look over the few base styles of a
// column are worked out once, not once a text.
platform::AttributeDictionary VSMarkedTextAttributesUnderStyle(const VSStyle *base, const VSStyle *values,
                                                              const VSAttributeMap *attributeMap, const void *mark,
                                                              const QString &key, const QVariant &value);

// The run style that tidying gave a run of these text attributes and no
// style in a text over base: the plain mark or a shared run style, both kept
// for the process. A file from a word processor holds a few looks in
// hundreds of thousands of fields; working each field's style out from its
// attributes again was most of the time its rows took. Null when not kept;
// kept until base or what it takes values from changes. Kept only when
// generation, the values generation before it was worked out, still holds.
VSStyle *VSKeptRunStyleForAttributes(const VSStyle *base, const VSAttributeMap *attributeMap,
                                     const platform::AttributeDictionary &attributes);
void VSKeepRunStyleForAttributes(const VSStyle *base, const VSAttributeMap *attributeMap,
                                 const platform::AttributeDictionary &attributes, VSStyle *runStyle,
                                 quint64 generation);
