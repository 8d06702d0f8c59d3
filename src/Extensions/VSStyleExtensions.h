#pragma once

#include "Varn/Style/VSStyle.h"

namespace ext {

// Moves what a list of styles has in common into receiver: the named styles
// all of them inherit first (while they share them), then the local values
// they all hold alike and none takes from its own named styles. Answers
// whether moving local values changed receiver.
bool mergeCommonFeaturesOfStyles(VSStyle *receiver, const VSStyle::StyleList &styles);

} // namespace ext
