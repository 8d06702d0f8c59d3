#pragma once

#include <QString>

#include <memory>

class QKeyEvent;

namespace platform {

// Compose and dead-key sequences by the system's compose table, the one Qt's
// input method reads, for keys that input method never composed: those that
// reached a widget taking no text (an answered alert's button) and were handed
// on to the window they were typed for, and every key where Qt's compose input
// method is set aside (composeInTurnFromNowOn).
class KeyComposer {
public:
    KeyComposer();
    ~KeyComposer();
    KeyComposer(const KeyComposer &) = delete;
    KeyComposer &operator=(const KeyComposer &) = delete;

    enum class Step {
        Passed,    // not part of a sequence: the key goes on as it is
        Composing, // taken into a sequence not yet complete
        Composed,  // completed a sequence: composed() is its text
    };
    // A press starts a sequence only with a key that makes no text of its own
    // (Compose, a dead key), or any the table starts with where keys come
    // uncomposed; once started, every press but a modifier's goes into it.
    // A key that breaks the sequence passes, as in the input method: dead ^,
    // Right, e is "e".
    Step feed(const QKeyEvent *key);
    QString composed() const { return m_composed; }
    bool isComposing() const;
    void reset();

    // Qt's own compose input method hands the letter it makes to the focus
    // at once, as it reads the key, while keys read before it still wait in
    // Qt's queue: typed while the program was busy, "e" then dead ` and A
    // came out as "Àe". Where that input method would be Qt's choice on X,
    // keys come uncomposed instead and are composed here, in turn; an input
    // method the user chose (ibus, fcitx) is left alone. Called around the
    // application's making: Qt reads the choice then, and programs started
    // later keep the user's.
    static void composeInTurnFromNowOn();
    static void restoreInputMethodChoice();

private:
    struct State;
    std::unique_ptr<State> m_state;
    QString m_composed;
};

} // namespace platform
