/*
 * Turns a one-character key equivalent and its modifier mask into a QKeySequence. The character
 * gives the key code and may add Shift, which is then joined with the modifiers from the mask.
 */
#include "Platform/AppKit/KeyEquivalent.h"

#include "Platform/AppKit/UserInterfaceItem.h"

namespace platform {

namespace {
// Sets *shift for an upper-case letter but never clears it, so a Shift already in the mask stays.
int keyForCharacter(char16_t c, bool *shift)
{
    switch (c) {
    case 0x08:
    case 0x7F:
        return Qt::Key_Backspace;
    case 0x03:
        return Qt::Key_Enter;
    case u'\r':
    case u'\n':
        return Qt::Key_Return;
    case u'\t':
        return Qt::Key_Tab;
    case 0x19:
        return Qt::Key_Backtab;
    case 0x1B:
        return Qt::Key_Escape;
    case u' ':
        return Qt::Key_Space;
    case 0xF700:
        return Qt::Key_Up;
    case 0xF701:
        return Qt::Key_Down;
    case 0xF702:
        return Qt::Key_Left;
    case 0xF703:
        return Qt::Key_Right;
    case 0xF728:
        return Qt::Key_Delete;
    case 0xF729:
        return Qt::Key_Home;
    case 0xF72B:
        return Qt::Key_End;
    case 0xF72C:
        return Qt::Key_PageUp;
    case 0xF72D:
        return Qt::Key_PageDown;
    default:
        break;
    }
    // The range runs in step with Qt's codes: 0xF704 is F1, 0xF70F is F1 + 11 = F12, 0xF726 is F1
    // + 34 = F35.
    if (c >= 0xF704 && c <= 0xF726) // F1 .. F35
        return Qt::Key_F1 + (c - 0xF704);
    const QChar ch(c);
    if (ch.isLetter() && ch.isUpper())
        *shift = true;
    // Qt's key codes of printable characters are their upper-case code points.
    return ch.toUpper().unicode();
}
} // namespace

QKeySequence keySequenceForKeyEquivalent(const QString &key, unsigned modifierMask)
{
    // An empty or longer string gives an empty sequence, which means no shortcut.
    if (key.size() != 1)
        return {};
    bool shift = (modifierMask & ShiftKeyMask) != 0;
    const int code = keyForCharacter(key.at(0).unicode(), &shift);
    int modifiers = 0;
    if (modifierMask & CommandKeyMask)
        modifiers |= Qt::ControlModifier;
    if (modifierMask & AlternateKeyMask)
        modifiers |= Qt::AltModifier;
    if (modifierMask & ControlKeyMask)
        modifiers |= Qt::MetaModifier;
    // "Z" and "z" with ShiftKeyMask end up the same: with CommandKeyMask, both are Ctrl+Shift+Z.
    if (shift)
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(code)));
}

} // namespace platform
