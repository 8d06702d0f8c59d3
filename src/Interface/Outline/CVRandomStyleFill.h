#pragma once

#include <QtGlobal>

class VSStyle;

// Clearing a style while Alt is held gives it random values instead: the
// replacement of VSStyle::removeLocalValues for the whole process. Without Alt
// the kit's own clearing runs.
class CVRandomStyleFill {
public:
    // Installs the replacement once; later calls do nothing.
    static void install();
    // Restarts the generator (tests fix the seed; by default the time seeds it once).
    static void setSeed(quint32 seed);
    // Every registered attribute of the style's context, last first, takes a
    // random value of its kind; vectors and plain strings keep theirs.
    static void fill(VSStyle &style);
};
