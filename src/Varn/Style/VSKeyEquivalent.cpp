/*
 * Turns a hardware key code into the character on that key by indexing a fixed table, in which
 * null entries mark positions without a character.
 */
#include "Varn/Style/VSKeyEquivalent.h"

QString keyEquivalentForVirtualKeyCode(int virtualKeyCode)
{
    // Positions of the character keys on the standard (ANSI) keyboard.
    static const char *const keys[] = {
        "a", "s", "d", "f", "h", "g", "z", "x", "c", "v", nullptr, "b", "q", "w", "e", "r", // 0-15
        "y", "t", "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0", "]", "o",     // 16-31
        "u", "[", "i", "p", nullptr, "l", "j", "'", "k", ";", "\\", ",", "/", "n", "m", ".", // 32-47
        nullptr, nullptr, "`"                                                                  // 48-50
    };
    // The range is tested first, since a negative or large code would read outside the table: -1
    // and 51 both end here.
    if (virtualKeyCode < 0 || virtualKeyCode >= int(sizeof keys / sizeof keys[0]) || !keys[virtualKeyCode])
        return QString();
    return QString::fromLatin1(keys[virtualKeyCode]);
}
