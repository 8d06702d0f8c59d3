#include "Varn/Style/VSIdentifierCodeTable.h"

#include <cstdlib>
#include <new>

namespace {

// Capacity for n entries filled to at most 3/4: a probe for a code not held
// passes about two or three entries on average while a file is read.
std::size_t capacityFor(qsizetype entries)
{
    const std::size_t n = std::size_t(entries < 0 ? 0 : entries);
    return n + n / 3 + 8;
}

bool isFull(qsizetype size, std::size_t capacity)
{
    return std::size_t(size) * 4 > capacity * 3;
}

} // namespace

void VSIdentifierCodeTable::Free::operator()(Entry *entries) const
{
    std::free(entries);
}

std::size_t VSIdentifierCodeTable::home(quint64 code) const
{
    // Packed codes are small numbers in order: spread them, then scale the
    // high bits to the capacity (no power of two needed).
    const quint64 mixed = (code ^ (code >> 29)) * 0x9E3779B97F4A7C15ull;
    return std::size_t((unsigned __int128)mixed * m_capacity >> 64);
}

std::size_t VSIdentifierCodeTable::find(quint64 code) const
{
    if (m_size == 0)
        return m_capacity;
    for (std::size_t i = home(code);; i = i + 1 == m_capacity ? 0 : i + 1) {
        const Entry &entry = m_entries[i];
        if (!entry.object)
            return m_capacity;
        if (entry.code == code)
            return i;
    }
}

VSIdentifiedObject *VSIdentifierCodeTable::value(quint64 code) const
{
    const std::size_t i = find(code);
    return i < m_capacity ? m_entries[i].object : nullptr;
}

void VSIdentifierCodeTable::reserve(qsizetype entries)
{
    if (entries > m_size && isFull(entries, m_capacity))
        rehash(capacityFor(entries));
}

void VSIdentifierCodeTable::clear()
{
    m_entries.reset();
    m_capacity = 0;
    m_size = 0;
}

void VSIdentifierCodeTable::rehash(std::size_t capacity)
{
    // Zeroed by the system, not written: a table reserved for a large read
    // holds pages only as its entries fill them.
    auto *entries = static_cast<Entry *>(std::calloc(capacity, sizeof(Entry)));
    if (!entries)
        throw std::bad_alloc();
    std::unique_ptr<Entry[], Free> old = std::move(m_entries);
    const std::size_t oldCapacity = m_capacity;
    m_entries.reset(entries);
    m_capacity = capacity;
    for (std::size_t j = 0; j < oldCapacity; ++j) {
        if (!old[j].object)
            continue;
        std::size_t i = home(old[j].code);
        while (m_entries[i].object)
            i = i + 1 == m_capacity ? 0 : i + 1;
        m_entries[i] = old[j];
    }
}

VSIdentifiedObject *&VSIdentifierCodeTable::slot(quint64 code)
{
    // Half as much again: filled to between half and three quarters, as
    // tightly as the bucket-indexed hash it replaced held its entries.
    if (isFull(m_size + 1, m_capacity))
        rehash(capacityFor(qMax<qsizetype>(m_size + m_size / 2, 8)));
    std::size_t i = home(code);
    for (;; i = i + 1 == m_capacity ? 0 : i + 1) {
        Entry &entry = m_entries[i];
        if (!entry.object) {
            entry.code = code;
            ++m_size;
            return entry.object;
        }
        if (entry.code == code)
            return entry.object;
    }
}

VSIdentifiedObject *VSIdentifierCodeTable::take(quint64 code)
{
    std::size_t hole = find(code);
    if (hole >= m_capacity)
        return nullptr;
    VSIdentifiedObject *object = m_entries[hole].object;
    m_entries[hole].object = nullptr;
    --m_size;
    // Entries after the hole that would not be found past it move into it.
    for (std::size_t j = hole;;) {
        j = j + 1 == m_capacity ? 0 : j + 1;
        if (!m_entries[j].object)
            break;
        const std::size_t k = home(m_entries[j].code);
        const bool staysPut = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
        if (staysPut)
            continue;
        m_entries[hole] = m_entries[j];
        m_entries[j].object = nullptr;
        hole = j;
    }
    return object;
}
