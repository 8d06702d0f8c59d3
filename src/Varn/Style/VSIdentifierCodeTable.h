#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>

class VSIdentifiedObject;

// Objects by packed identifier (VSCompactIdentifier): one flat array of
// entries, probed in order from the code's place. A row read from a large
// file is one probe of one cache line; a bucket-indexed hash took two misses
// (its index, then its entries) and grew its entries' blocks as they filled.
// Filled to at most 3/4 of a size that need not be a power of two, so it
// holds less memory than that hash did. Removal shifts the entries after
// back, so no marker of a removed entry is ever probed past.
class VSIdentifierCodeTable {
public:
    VSIdentifierCodeTable() = default;
    VSIdentifierCodeTable(const VSIdentifierCodeTable &) = delete;
    VSIdentifierCodeTable &operator=(const VSIdentifierCodeTable &) = delete;

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return qsizetype(m_capacity); }
    // Room for that many entries in all without growing.
    void reserve(qsizetype entries);
    void clear();

    VSIdentifiedObject *value(quint64 code) const;
    // The entry for code, made empty (null) when there was none; the caller
    // fills it before any other call (an entry left null is no entry).
    VSIdentifiedObject *&slot(quint64 code);
    void insert(quint64 code, VSIdentifiedObject *object) { slot(code) = object; }
    VSIdentifiedObject *take(quint64 code);

    template <class F>
    void forEach(const F &f) const
    {
        for (std::size_t i = 0; i < m_capacity; ++i)
            if (m_entries[i].object)
                f(m_entries[i].code, m_entries[i].object);
    }

private:
    struct Entry {
        quint64 code;
        VSIdentifiedObject *object;
    };
    std::size_t home(quint64 code) const;
    std::size_t find(quint64 code) const; // m_capacity when absent
    void rehash(std::size_t capacity);

    struct Free {
        void operator()(Entry *entries) const;
    };
    std::unique_ptr<Entry[], Free> m_entries;
    std::size_t m_capacity = 0;
    qsizetype m_size = 0;
};
