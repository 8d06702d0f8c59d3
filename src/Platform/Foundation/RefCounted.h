#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace platform {

class WeakFlag;

// Intrusive reference count with the old platform's retain/release meaning.
// An object starts owned by its creator (count 1, as after alloc/init), so a
// constructor may retain and release `this` without destroying itself; make()
// hands that first reference to a Ref without adding another.
// Main thread only, like the model objects that use it.
class RefCounted {
public:
    void retain() const noexcept { ++m_refCount; }
    void release() const noexcept
    {
        if (--m_refCount == 0)
            destroy();
    }
    int retainCount() const noexcept { return m_refCount; }

    // For WeakRef: a shared flag that turns false when this object dies.
    WeakFlag *weakFlag() const;

protected:
    RefCounted() noexcept = default;
    // A copy is a new object: it gets its own count and no weak references.
    RefCounted(const RefCounted &) noexcept {}
    RefCounted &operator=(const RefCounted &) noexcept { return *this; }
    virtual ~RefCounted();

private:
    void destroy() const noexcept;

    mutable int m_refCount = 1;
    mutable WeakFlag *m_weakFlag = nullptr;
};

// The shared liveness flag behind weak references (itself counted).
class WeakFlag {
public:
    bool alive() const noexcept { return m_alive; }
    void retain() noexcept { ++m_count; }
    void release() noexcept
    {
        if (--m_count == 0)
            delete this;
    }

private:
    friend class RefCounted;
    WeakFlag() noexcept = default;
    int m_count = 1; // the owning object's reference
    bool m_alive = true;
};

template <class T>
class Ref {
public:
    using element_type = T;

    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}
    // Retains: use Ref::adopt for an object whose first reference is handed over.
    Ref(T *object) noexcept : m_ptr(object)
    {
        if (m_ptr)
            m_ptr->retain();
    }
    Ref(const Ref &other) noexcept : Ref(other.m_ptr) {}
    Ref(Ref &&other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    Ref(const Ref<U> &other) noexcept : Ref(static_cast<T *>(other.get()))
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    Ref(Ref<U> &&other) noexcept : m_ptr(other.leak())
    {
    }
    ~Ref()
    {
        if (m_ptr)
            m_ptr->release();
    }

    Ref &operator=(const Ref &other) noexcept
    {
        Ref(other).swap(*this);
        return *this;
    }
    Ref &operator=(Ref &&other) noexcept
    {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref &operator=(std::nullptr_t) noexcept
    {
        Ref().swap(*this);
        return *this;
    }

    static Ref adopt(T *object) noexcept
    {
        Ref r;
        r.m_ptr = object;
        return r;
    }
    // Gives up ownership without releasing.
    T *leak() noexcept { return std::exchange(m_ptr, nullptr); }

    T *get() const noexcept { return m_ptr; }
    T *operator->() const noexcept { return m_ptr; }
    T &operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    void swap(Ref &other) noexcept { std::swap(m_ptr, other.m_ptr); }

    template <class U>
    bool operator==(const Ref<U> &other) const noexcept { return m_ptr == other.get(); }
    bool operator==(const T *other) const noexcept { return m_ptr == other; }
    bool operator==(std::nullptr_t) const noexcept { return m_ptr == nullptr; }

private:
    T *m_ptr = nullptr;
};

// Creates an object and hands its first reference to the returned Ref.
template <class T, class... Args>
Ref<T> make(Args &&...args)
{
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

template <class T, class U>
Ref<T> static_ref_cast(const Ref<U> &r) noexcept
{
    return Ref<T>(static_cast<T *>(r.get()));
}

template <class T, class U>
Ref<T> dynamic_ref_cast(const Ref<U> &r) noexcept
{
    return Ref<T>(dynamic_cast<T *>(r.get()));
}

// A pointer that notices its target's death; lock() answers null afterwards.
template <class T>
class WeakRef {
public:
    WeakRef() noexcept = default;
    WeakRef(T *object) { reset(object); }
    WeakRef(const Ref<T> &object) { reset(object.get()); }
    WeakRef(const WeakRef &other) : m_ptr(other.m_ptr), m_flag(other.m_flag)
    {
        if (m_flag)
            m_flag->retain();
    }
    WeakRef(WeakRef &&other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr)), m_flag(std::exchange(other.m_flag, nullptr))
    {
    }
    ~WeakRef() { clear(); }
    WeakRef &operator=(WeakRef other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        std::swap(m_flag, other.m_flag);
        return *this;
    }

    void reset(T *object)
    {
        clear();
        if (object) {
            m_ptr = object;
            m_flag = static_cast<const RefCounted *>(object)->weakFlag();
            m_flag->retain();
        }
    }
    T *get() const noexcept { return (m_flag && m_flag->alive()) ? m_ptr : nullptr; }
    Ref<T> lock() const { return Ref<T>(get()); }
    bool expired() const noexcept { return get() == nullptr; }
    // Identity comparison that stays valid after the target died.
    const void *address() const noexcept { return m_ptr; }

private:
    void clear() noexcept
    {
        if (m_flag)
            m_flag->release();
        m_flag = nullptr;
        m_ptr = nullptr;
    }
    T *m_ptr = nullptr;
    WeakFlag *m_flag = nullptr;
};

} // namespace platform
