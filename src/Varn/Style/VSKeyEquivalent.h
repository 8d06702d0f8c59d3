#pragma once

#include <QString>

// The character of a key given by its old-platform virtual key code (the
// codes the interface names keys by: 18 is the "1" key, 19 the "2" key, ...),
// on the standard layout; a null string for codes without a character key.
QString keyEquivalentForVirtualKeyCode(int virtualKeyCode);
