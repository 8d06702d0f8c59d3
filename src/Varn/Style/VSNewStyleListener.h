#pragma once

class VSStyleListener;

// A listener being made cannot be listening to any style yet. While one says
// so (a text storage in its constructor), VSStyle::addListener appends it
// without looking for it among the style's listeners first: a read adds one
// text to a column's shared style per cell, and that look-up was a cache miss
// in a table of millions each.
class VSNewStyleListener {
public:
    explicit VSNewStyleListener(const VSStyleListener *listener) : m_previous(s_current) { s_current = listener; }
    ~VSNewStyleListener() { s_current = m_previous; }
    VSNewStyleListener(const VSNewStyleListener &) = delete;
    VSNewStyleListener &operator=(const VSNewStyleListener &) = delete;

    static bool isNew(const VSStyleListener *listener) { return listener && listener == s_current; }

private:
    static inline thread_local const VSStyleListener *s_current = nullptr;
    const VSStyleListener *m_previous;
};
