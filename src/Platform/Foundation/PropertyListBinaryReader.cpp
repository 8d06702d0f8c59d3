/*
 * Turns the bytes of a binary property list into a QVariant tree. A Reader made for one call
 * checks the size, header and trailer, then follows object references recursively from the top
 * object, readObject() handling the bookkeeping for an object and decode() its bytes. State,
 * weight and cache are kept per object number, so a shared object is decoded once, a cycle is
 * noticed and the expanded size is counted. The first failure is sticky: code that calls down the
 * tree has to test m_failed afterwards, because the invalid QVariant it gets back carries no
 * reason.
 */
#include "Platform/Foundation/PropertyListBinaryReader.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {

namespace {

constexpr qsizetype HeaderSize = 8;
constexpr qsizetype TrailerSize = 32;

// Borrows the bytes and the limits by pointer and reference, so both must outlive the object. The
// per-object arrays are set up in read(), and the decoding methods rely on them and on the trailer
// checks made there.
class Reader {
public:
    Reader(const QByteArray &data, const PropertyListLimits &limits)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(data.size()), m_limits(limits)
    {
    }

    QVariant read()
    {
        if (m_size > m_limits.maxBytes)
            return fail(QStringLiteral("larger than %1 bytes").arg(m_limits.maxBytes));
        // The least accepted is 41 bytes: 8 of header, 1 of content and 32 of trailer. This test
        // must come before the header comparison and the trailer reads, which index the data
        // without checks of their own.
        if (m_size < HeaderSize + TrailerSize + 1)
            return fail(QStringLiteral("too short (%1 bytes)").arg(m_size));
        if (std::memcmp(m_data, "bplist00", HeaderSize) != 0)
            return fail(QStringLiteral("unsupported version \"%1\"")
                            .arg(QString::fromLatin1(reinterpret_cast<const char *>(m_data), HeaderSize)));
        const qsizetype trailer = m_size - TrailerSize;
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        const quint64 numObjects = be(trailer + 8, 8);
        const quint64 top = be(trailer + 16, 8);
        const quint64 tableOffset = be(trailer + 24, 8);
        m_objectsEnd = trailer;
        if (m_offsetSize < 1 || m_offsetSize > 8)
            return fail(QStringLiteral("offset size %1 in the trailer is invalid").arg(m_offsetSize));
        if (m_refSize < 1 || m_refSize > 8)
            return fail(QStringLiteral("object reference size %1 in the trailer is invalid").arg(m_refSize));
        if (numObjects == 0)
            return fail(QStringLiteral("no objects"));
        if (tableOffset < quint64(HeaderSize) || tableOffset >= quint64(trailer))
            return fail(QStringLiteral("offset table at %1 lies outside the data").arg(tableOffset));
        // Dividing the room avoids the overflow that multiplying a huge count could cause: 10
        // bytes of room and 2-byte offsets allow at most 5 entries. An entry takes at least one
        // byte, so this also ties the size of the arrays allocated below to the size of the input.
        if (numObjects > quint64(trailer - qsizetype(tableOffset)) / m_offsetSize)
            return fail(QStringLiteral("offset table of %1 entries does not fit in the data").arg(numObjects));
        if (top >= numObjects)
            return fail(QStringLiteral("top object %1 out of range (%2 objects)").arg(top).arg(numObjects));
        m_tableOffset = qsizetype(tableOffset);
        m_numObjects = qsizetype(numObjects);
        m_state.assign(size_t(m_numObjects), Unvisited);
        m_weight.assign(size_t(m_numObjects), 0);
        m_cache.resize(m_numObjects);
        QVariant result = readObject(qsizetype(top), 1);
        if (m_failed)
            return {};
        return result;
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    enum State : uchar { Unvisited, InProgress, Done };

    // Keeps only the first message, which names the actual cause, and returns an invalid value so
    // that callers can fail and return in one statement.
    QVariant fail(const QString &what)
    {
        if (!m_failed) {
            m_failed = true;
            m_error = QStringLiteral("binary property list: %1").arg(what);
        }
        return {};
    }

    QVariant failAt(qsizetype object, qsizetype offset, const QString &what)
    {
        return fail(QStringLiteral("object %1 at offset %2: %3").arg(object).arg(offset).arg(what));
    }

    // Big-endian unsigned integer of 'bytes' bytes at 'at'; the caller has checked bounds.
    quint64 be(qsizetype at, int bytes) const
    {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | m_data[at + i];
        return v;
    }

    // Size of the object's payload count and where the payload starts.
    bool readCount(qsizetype object, qsizetype offset, qsizetype *pos, quint64 *count)
    {
        const uchar low = m_data[offset] & 0x0F;
        *pos = offset + 1;
        // A low nibble below 15 is the count itself; 15 announces an integer that holds it. The
        // bytes 5F 11 01 2C give a count of 300, and the payload starts 4 bytes after the marker's
        // offset.
        if (low != 0x0F) {
            *count = low;
            return true;
        }
        if (*pos >= m_objectsEnd) {
            failAt(object, offset, QStringLiteral("count runs past the end"));
            return false;
        }
        const uchar marker = m_data[*pos];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) {
            failAt(object, offset, QStringLiteral("invalid count marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
            return false;
        }
        const int bytes = 1 << (marker & 0x0F);
        if (m_objectsEnd - (*pos + 1) < bytes) {
            failAt(object, offset, QStringLiteral("count runs past the end"));
            return false;
        }
        *count = be(*pos + 1, bytes);
        *pos += 1 + bytes;
        return true;
    }

    // Divides instead of multiplying, so a count near the 64-bit limit cannot wrap round and pass.
    // Callers convert the count to qsizetype only after this has succeeded.
    bool checkPayload(qsizetype object, qsizetype offset, qsizetype pos, quint64 count, int unit)
    {
        if (count > quint64(m_objectsEnd - pos) / quint64(unit)) {
            failAt(object, offset, QStringLiteral("%1 elements of %2 bytes run past the end").arg(count).arg(unit));
            return false;
        }
        return true;
    }

    // Reads one reference, whose bytes the caller has already bounded with checkPayload(). The
    // range test lets readObject() index the per-object arrays directly.
    bool readRef(qsizetype object, qsizetype at, qsizetype *ref)
    {
        const quint64 r = be(at, m_refSize);
        if (r >= quint64(m_numObjects)) {
            fail(QStringLiteral("object %1 refers to object %2, out of range (%3 objects)")
                     .arg(object).arg(r).arg(m_numObjects));
            return false;
        }
        *ref = qsizetype(r);
        return true;
    }

    // Adds a child's expanded size to its container's, and must run after the child is read, when
    // its weight is final. An array holding the same string twice weighs 1 + 1 + 1 = 3. Nested
    // pairs of one shared object grow as 1, 3, 7, 15, so a tiny input can stand for billions of
    // values. Capping at one over the limit keeps the sum from overflowing while still showing the
    // excess.
    void addWeight(qsizetype object, qsizetype child)
    {
        const quint64 cap = quint64(m_limits.maxObjects) + 1;
        m_weight[size_t(object)] = std::min(cap, m_weight[size_t(object)] + m_weight[size_t(child)]);
    }

    // Returns the cached value of a finished object, or decodes it and moves it from Unvisited
    // through InProgress to Done. The depth test bounds the recursion, and so the stack used.
    QVariant readObject(qsizetype object, int depth)
    {
        if (m_state[size_t(object)] == Done)
            return m_cache.at(object);
        if (m_state[size_t(object)] == InProgress)
            return fail(QStringLiteral("object %1 contains itself (cyclic reference)").arg(object));
        if (depth > m_limits.maxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(m_limits.maxDepth));
        const quint64 offset64 = be(m_tableOffset + object * m_offsetSize, m_offsetSize);
        if (offset64 < quint64(HeaderSize) || offset64 >= quint64(m_objectsEnd))
            return fail(QStringLiteral("object %1 has offset %2, outside the data").arg(object).arg(offset64));
        const qsizetype offset = qsizetype(offset64);
        // Must be set before decode(), since a reference back to this object from anywhere beneath
        // it is recognised by this state. The weight starts at 1 for the object itself.
        m_state[size_t(object)] = InProgress;
        m_weight[size_t(object)] = 1;
        QVariant value = decode(object, offset, depth);
        if (m_failed)
            return {};
        // Tested as each object is completed, so an oversized subtree stops the read before its
        // parents are built.
        if (m_weight[size_t(object)] > quint64(m_limits.maxObjects))
            return fail(QStringLiteral("more than %1 values once shared objects are expanded").arg(m_limits.maxObjects));
        m_state[size_t(object)] = Done;
        m_cache[object] = value;
        return value;
    }

    QVariant decode(qsizetype object, qsizetype offset, int depth)
    {
        const uchar marker = m_data[offset];
        const uchar type = marker >> 4;
        const uchar low = marker & 0x0F;
        switch (type) {
        case 0x0:
            if (marker == 0x08)
                return QVariant(false);
            if (marker == 0x09)
                return QVariant(true);
            return failAt(object, offset, QStringLiteral("unsupported marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        case 0x1: {
            // The low nibble is the base-2 logarithm of the size, so 0 to 4 mean 1, 2, 4, 8 or 16
            // bytes.
            if (low > 4)
                return failAt(object, offset, QStringLiteral("invalid integer size"));
            const int bytes = 1 << low;
            if (m_objectsEnd - (offset + 1) < bytes)
                return failAt(object, offset, QStringLiteral("integer runs past the end"));
            // Sixteen bytes are accepted only where the value fits 64 bits. With a zero upper
            // half, 2^63 comes back as quint64 and 5 as qint64. An upper half of all ones needs
            // the top bit of the lower half set too, otherwise the number lies below the qint64
            // range.
            if (bytes == 16) {
                const quint64 high = be(offset + 1, 8);
                const quint64 lowPart = be(offset + 9, 8);
                if (high == 0)
                    return lowPart > quint64(std::numeric_limits<qint64>::max()) ? QVariant(lowPart)
                                                                                  : QVariant(qint64(lowPart));
                if (high == ~quint64(0) && (lowPart >> 63))
                    return QVariant(qint64(lowPart));
                return failAt(object, offset, QStringLiteral("integer out of range"));
            }
            const quint64 v = be(offset + 1, bytes);
            return QVariant(qint64(v)); // 1, 2 and 4 bytes are unsigned, 8 signed
        }
        case 0x2: {
            if (low != 2 && low != 3)
                return failAt(object, offset, QStringLiteral("invalid real size"));
            const int bytes = 1 << low;
            if (m_objectsEnd - (offset + 1) < bytes)
                return failAt(object, offset, QStringLiteral("real runs past the end"));
            return QVariant(readReal(offset + 1, bytes));
        }
        case 0x3: {
            if (marker != 0x33)
                return failAt(object, offset, QStringLiteral("invalid date marker"));
            if (m_objectsEnd - (offset + 1) < 8)
                return failAt(object, offset, QStringLiteral("date runs past the end"));
            const double seconds = readReal(offset + 1, 8);
            // The limit keeps the conversion to milliseconds in range: 1e14 seconds become 1e17,
            // well under the qint64 maximum of about 9.2e18. NaN and infinity have to be caught as
            // well, since llround() has no defined result for them.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
                return failAt(object, offset, QStringLiteral("date out of range"));
            static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
            return reference.addMSecs(qint64(std::llround(seconds * 1000.0)));
        }
        case 0x4: {
            qsizetype pos;
            quint64 count;
            if (!readCount(object, offset, &pos, &count) || !checkPayload(object, offset, pos, count, 1))
                return {};
            return QVariant(QByteArray(reinterpret_cast<const char *>(m_data + pos), qsizetype(count)));
        }
        case 0x5: {
            qsizetype pos;
            quint64 count;
            if (!readCount(object, offset, &pos, &count) || !checkPayload(object, offset, pos, count, 1))
                return {};
            // Bytes above 0x7F are taken as Latin-1 rather than refused, so 0xE9 becomes é.
            return QVariant(QString::fromLatin1(reinterpret_cast<const char *>(m_data + pos), qsizetype(count)));
        }
        case 0x6: {
            qsizetype pos;
            quint64 count;
            if (!readCount(object, offset, &pos, &count) || !checkPayload(object, offset, pos, count, 2))
                return {};
            // The count is in UTF-16 units, not bytes or characters. The string starts
            // uninitialised and the loop fills every unit; surrogates are copied without checking
            // that they pair up.
            QString s(qsizetype(count), Qt::Uninitialized);
            char16_t *out = reinterpret_cast<char16_t *>(s.data());
            for (qsizetype i = 0; i < qsizetype(count); ++i)
                out[i] = char16_t((m_data[pos + 2 * i] << 8) | m_data[pos + 2 * i + 1]);
            return QVariant(s);
        }
        case 0x8: {
            // Here the low nibble is the size less one, not a logarithm: 0x81 is followed by two
            // bytes. More than 8 would not fit the quint64.
            const int bytes = low + 1;
            if (bytes > 8 || m_objectsEnd - (offset + 1) < bytes)
                return failAt(object, offset, QStringLiteral("invalid uid"));
            return QVariant::fromValue(PropertyListUID{be(offset + 1, bytes)});
        }
        // Both container types become a plain list, so which of the two it was is not kept.
        case 0xA:
        case 0xC: {
            qsizetype pos;
            quint64 count;
            if (!readCount(object, offset, &pos, &count) || !checkPayload(object, offset, pos, count, m_refSize))
                return {};
            QVariantList list;
            list.reserve(qsizetype(count));
            for (qsizetype i = 0; i < qsizetype(count); ++i) {
                qsizetype ref;
                if (!readRef(object, pos + i * m_refSize, &ref))
                    return {};
                QVariant v = readObject(ref, depth + 1);
                if (m_failed)
                    return {};
                addWeight(object, ref);
                list.append(v);
            }
            return list;
        }
        case 0xD: {
            qsizetype pos;
            quint64 count;
            if (!readCount(object, offset, &pos, &count) || !checkPayload(object, offset, pos, count, 2 * m_refSize))
                return {};
            PropertyListDictionary dict;
            // All key references come first, then all value references in the same order. With 3
            // entries, 2-byte references and a payload at 20, the keys are at 20, 22 and 24 and
            // the values start at 26.
            const qsizetype values = pos + qsizetype(count) * m_refSize;
            for (qsizetype i = 0; i < qsizetype(count); ++i) {
                qsizetype keyRef, valueRef;
                if (!readRef(object, pos + i * m_refSize, &keyRef) || !readRef(object, values + i * m_refSize, &valueRef))
                    return {};
                const QVariant key = readObject(keyRef, depth + 1);
                if (m_failed)
                    return {};
                // Checks the exact type, because toString() would also turn numbers and other
                // kinds into text and let them pass as keys.
                if (key.metaType().id() != QMetaType::QString)
                    return failAt(object, offset, QStringLiteral("dictionary key %1 is not a string").arg(i));
                QVariant v = readObject(valueRef, depth + 1);
                if (m_failed)
                    return {};
                addWeight(object, keyRef);
                addWeight(object, valueRef);
                // A repeated key keeps its first position and takes the last value.
                dict.insert(key.toString(), v);
            }
            return dict.toVariant();
        }
        default:
            return failAt(object, offset, QStringLiteral("unknown marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        }
    }

    // Assembles the bits as an integer first, which makes the result independent of the machine's
    // byte order, then copies them into the floating-point type. A 4-byte real widens to double
    // without loss.
    double readReal(qsizetype at, int bytes) const
    {
        if (bytes == 4) {
            const quint32 bits = quint32(be(at, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        const quint64 bits = be(at, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    const uchar *m_data;
    qsizetype m_size;
    const PropertyListLimits &m_limits;
    int m_offsetSize = 0;
    int m_refSize = 0;
    qsizetype m_numObjects = 0;
    qsizetype m_tableOffset = 0;
    // Start of the trailer, the limit for all payload checks. It is not the start of the offset
    // table.
    qsizetype m_objectsEnd = 0;
    std::vector<uchar> m_state;
    std::vector<quint64> m_weight;
    QVariantList m_cache;
    bool m_failed = false;
    QString m_error;
};

} // namespace

// Matches one character less than read() demands, so data with another final version digit is
// still recognised here and then gets the unsupported version message.
bool PropertyListBinaryReader::hasSignature(const QByteArray &data)
{
    return data.startsWith("bplist0");
}

// The error string is written only on failure and may be null. Nothing partly decoded is returned.
QVariant PropertyListBinaryReader::read(const QByteArray &data, QString *error, const PropertyListLimits &limits)
{
    Reader reader(data, limits);
    QVariant result = reader.read();
    if (reader.failed()) {
        if (error)
            *error = reader.error();
        return {};
    }
    return result;
}

} // namespace platform
