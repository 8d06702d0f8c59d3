#pragma once

class VSStyleAttribute;

// A named, process-wide attribute constant (VSFontSizeStyleAttribute, ...).
// It reads as a pointer to the attribute and makes the attribute on first
// use, so the constants can be used from any static context without order
// problems: the handle itself is constant-initialised. Passing it where a
// VSStyleAttribute pointer is expected needs no header of its kind.
template <class A>
class VSAttributeHandle {
public:
    using Getter = VSStyleAttribute *(*)();
    constexpr explicit VSAttributeHandle(Getter getter) : m_getter(getter) {}

    A *get() const { return static_cast<A *>(m_getter()); }
    operator A *() const { return get(); }
    operator VSStyleAttribute *() const { return m_getter(); }
    A *operator->() const { return get(); }

private:
    Getter m_getter;
};
