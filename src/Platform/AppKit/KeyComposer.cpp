/*
 * Feeds key presses one at a time into xkbcommon's compose state and hands back the text of a
 * finished sequence. composeInTurnFromNowOn may put "none" in QT_IM_MODULE and set a file-wide
 * flag, after which feed offers every press to the table and not only Compose and dead keys.
 * restoreInputMethodChoice then puts the variable back from the saved copy. The table is loaded at
 * the first press that needs it, and a failed load lets keys pass.
 */
#include "Platform/AppKit/KeyComposer.h"

#include <QByteArray>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <utility>

namespace platform {

namespace {
// Keys come uncomposed: every sequence, whatever key starts it, is ours.
bool s_composesEverySequence = false;
bool s_choiceReplaced = false;
bool s_hadChoice = false;
QByteArray s_choice;
} // namespace

void KeyComposer::composeInTurnFromNowOn()
{
    const QByteArray chosen = qgetenv("QT_IM_MODULE");
    // An explicit "compose" counts like no choice at all; another module, or a non-empty
    // QT_IM_MODULES, leaves everything as it is.
    if ((!chosen.isEmpty() && chosen != "compose") || !qEnvironmentVariableIsEmpty("QT_IM_MODULES"))
        return;
    // Only on X: elsewhere "none" would also turn away the compositor's input method.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A platform named outright decides alone, by its prefix, so "xcb" with options after it
    // matches too. Otherwise the session's variables must show no sign of Wayland.
    const bool x = platform.isEmpty()
                       ? qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland"
                       : platform.startsWith("xcb");
    if (!x)
        return;
    // Kept apart from the value, so that a variable set but empty comes back empty and not unset.
    s_hadChoice = qEnvironmentVariableIsSet("QT_IM_MODULE");
    s_choice = chosen;
    s_choiceReplaced = true;
    s_composesEverySequence = true;
    qputenv("QT_IM_MODULE", "none");
}

void KeyComposer::restoreInputMethodChoice()
{
    // Clearing the flag makes a second call do nothing. s_composesEverySequence stays on, as feed
    // needs it for the rest of the run.
    if (!std::exchange(s_choiceReplaced, false))
        return;
    if (s_hadChoice)
        qputenv("QT_IM_MODULE", s_choice);
    else
        qunsetenv("QT_IM_MODULE");
}

struct KeyComposer::State {
    xkb_context *context = nullptr;
    xkb_compose_table *table = nullptr;
    xkb_compose_state *state = nullptr;
    bool loaded = false;

    ~State()
    {
        // Any of the three may still be null if load never ran or stopped partway; the unref
        // functions accept that.
        xkb_compose_state_unref(state);
        xkb_compose_table_unref(table);
        xkb_context_unref(context);
    }

    // Read on the first sequence only: most runs never need it.
    bool load()
    {
        if (loaded)
            return state;
        // Set before the attempt, so a failed load is not tried again at each key.
        loaded = true;
        // The locale as Qt's input method chooses it, so the table is the same.
        const char *locale = nullptr;
        // An empty variable counts as unset: LC_ALL="" with LANG=de_DE.UTF-8 gives the latter.
        for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            locale = std::getenv(name);
            if (locale && *locale)
                break;
        }
        if (!locale || !*locale)
            locale = "C";
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (context)
            table = xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (table)
            state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
        return state;
    }
};

KeyComposer::KeyComposer() : m_state(std::make_unique<State>()) {}

KeyComposer::~KeyComposer() = default;

bool KeyComposer::isComposing() const
{
    return m_state->state && xkb_compose_state_get_status(m_state->state) == XKB_COMPOSE_COMPOSING;
}

void KeyComposer::reset()
{
    if (m_state->state)
        xkb_compose_state_reset(m_state->state);
}

KeyComposer::Step KeyComposer::feed(const QKeyEvent *key)
{
    if (key->type() != QEvent::KeyPress)
        return Step::Passed;
    const xkb_keysym_t keysym = key->nativeVirtualKey();
    if (keysym == XKB_KEY_NoSymbol)
        return Step::Passed;
    const bool starts = keysym == XKB_KEY_Multi_key || (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_longsolidusoverlay);
    // Past this test the state is never null: either a sequence is running in it or load has just
    // succeeded.
    if (!isComposing() && !((starts || s_composesEverySequence) && m_state->load()))
        return Step::Passed;
    // Shift, AltGr and the like change the next key, not the sequence.
    if (xkb_compose_state_feed(m_state->state, keysym) == XKB_COMPOSE_FEED_IGNORED)
        return Step::Passed;
    switch (xkb_compose_state_get_status(m_state->state)) {
    case XKB_COMPOSE_COMPOSING:
        return Step::Composing;
    case XKB_COMPOSE_COMPOSED: {
        char text[64];
        // The returned size is that of the whole text, even when it was cut to fit, so it is
        // capped at the 63 bytes the buffer holds before its terminator.
        const int size = xkb_compose_state_get_utf8(m_state->state, text, sizeof text);
        m_composed = QString::fromUtf8(text, qMin(size, int(sizeof text) - 1));
        reset();
        return Step::Composed;
    }
    // The key broke a sequence or begins none in the table; both go on as plain keys.
    case XKB_COMPOSE_CANCELLED:
    case XKB_COMPOSE_NOTHING:
        break;
    }
    reset();
    return Step::Passed;
}

} // namespace platform
