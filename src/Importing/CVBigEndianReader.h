/*
 * Reads numbers and byte runs at offsets the caller gives, keeping no position, so reads can come
 * in any order. The fixed-size and byte reads pass through contains first, and the signed ones
 * reinterpret the unsigned results.
 */
#pragma once

#include <QByteArray>

#include <optional>

// Bounded reads of big-endian numbers from a foreign file held in memory:
// every read outside the data answers nothing, so a damaged offset or
// length never reads past the end.
class CVBigEndianReader {
public:
    explicit CVBigEndianReader(const QByteArray &data) : m_data(data) {}

    qint64 size() const { return m_data.size(); }
    const QByteArray &data() const { return m_data; }

    bool contains(qint64 offset, qint64 length) const
    {
        // Compares with the space left instead of adding offset and length, a sum that could
        // overflow. With size 10 and offset 8, length 2 fits and 3 does not; offset 10 with length
        // 0 is accepted.
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    std::optional<quint8> u8(qint64 offset) const
    {
        if (!contains(offset, 1))
            return std::nullopt;
        return quint8(m_data.at(offset));
    }
    std::optional<quint16> u16(qint64 offset) const
    {
        if (!contains(offset, 2))
            return std::nullopt;
        return quint16((quint8(m_data.at(offset)) << 8) | quint8(m_data.at(offset + 1)));
    }
    std::optional<qint16> s16(qint64 offset) const
    {
        const std::optional<quint16> v = u16(offset);
        // The same bits read as signed: FF FE is 65534 unsigned and -2 here.
        return v ? std::optional<qint16>(qint16(*v)) : std::nullopt;
    }
    std::optional<quint32> u32(qint64 offset) const
    {
        if (!contains(offset, 4))
            return std::nullopt;
        // Each byte is made unsigned and widened before its shift; otherwise one from 0x80 up
        // could carry its sign into the higher bits.
        return (quint32(quint8(m_data.at(offset))) << 24) | (quint32(quint8(m_data.at(offset + 1))) << 16) |
               (quint32(quint8(m_data.at(offset + 2))) << 8) | quint32(quint8(m_data.at(offset + 3)));
    }
    std::optional<qint32> s32(qint64 offset) const
    {
        const std::optional<quint32> v = u32(offset);
        return v ? std::optional<qint32>(qint32(*v)) : std::nullopt;
    }
    std::optional<QByteArray> bytes(qint64 offset, qint64 length) const
    {
        if (!contains(offset, length))
            return std::nullopt;
        return m_data.mid(offset, length);
    }

private:
    // A reference, not a copy: the array must outlive the reader.
    const QByteArray &m_data;
};
