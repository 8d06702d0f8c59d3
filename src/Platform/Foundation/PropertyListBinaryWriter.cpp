/*
 * Encodes a QVariant tree as a binary property list in two passes. The first walks the tree and
 * gives each stored object a number, its bytes and, for containers, the numbers of its children.
 * The second lays the objects out, followed by their offsets and the trailer. The passes are
 * separate because the width of a reference depends on the final number of objects. A negative
 * object number means failure and is handed up through the recursion to an empty result.
 */
#include "Platform/Foundation/PropertyListBinaryWriter.h"

#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <cstring>
#include <vector>

namespace platform {

namespace {

void appendBE(QByteArray &out, quint64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Only 1, 2, 4 and 8 are returned, since an integer marker can express just powers of two: 70000
// needs three bytes but takes 4.
int bytesFor(quint64 v)
{
    if (v <= 0xFF)
        return 1;
    if (v <= 0xFFFF)
        return 2;
    if (v <= 0xFFFFFFFFULL)
        return 4;
    return 8;
}

// Writes the smallest form that fits, so 300 becomes 11 01 2C. The value must be below 2^63,
// because an 8-byte integer is read back as signed.
void appendInteger(QByteArray &out, quint64 v)
{
    const int bytes = bytesFor(v);
    const int log2 = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
    out.append(char(0x10 | log2));
    appendBE(out, v, bytes);
}

// Counts up to 14 fit in the marker; 15 is the sign that an integer follows. Data of 20 bytes
// starts 4F 10 14.
void appendMarker(QByteArray &out, uchar type, quint64 count)
{
    if (count < 15) {
        out.append(char((type << 4) | count));
    } else {
        out.append(char((type << 4) | 0x0F));
        appendInteger(out, count);
    }
}

class Writer {
public:
    explicit Writer(int maxDepth) : m_maxDepth(maxDepth) { }

    QByteArray write(const QVariant &plist)
    {
        const qsizetype top = add(plist, 0);
        if (top < 0)
            return {};
        // Sized by the number of objects, not the highest index, so 256 objects already take
        // 2-byte references.
        const int refSize = bytesFor(quint64(m_objects.size()));
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(m_objects.size());
        for (const Object &o : m_objects) {
            offsets.push_back(quint64(out.size()));
            out += o.bytes;
            for (qsizetype r : o.refs)
                appendBE(out, quint64(r), refSize);
        }
        // The table lies after every object, so a width that holds its own offset holds all the
        // others.
        const quint64 tableOffset = quint64(out.size());
        const int offsetSize = bytesFor(tableOffset);
        for (quint64 off : offsets)
            appendBE(out, off, offsetSize);
        // The trailer is exactly 32 bytes: 6 zeros, 2 widths and three 8-byte numbers. Readers
        // find it by counting back from the end, so nothing may be appended after it.
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBE(out, quint64(m_objects.size()), 8);
        appendBE(out, quint64(top), 8);
        appendBE(out, tableOffset, 8);
        return out;
    }

    QString error() const { return m_error; }

private:
    struct Object {
        QByteArray bytes; // marker and payload; containers add their references
        std::vector<qsizetype> refs;
    };

    // Replaces any earlier message, so callers must stop at the first negative result for the
    // original cause to survive.
    qsizetype fail(const QString &what)
    {
        m_error = QStringLiteral("cannot write the binary property list: %1").arg(what);
        return -1;
    }

    // Looks the value up by its encoded bytes, marker included, so the integer 1 and the real 1.0
    // stay separate objects. Containers do not come through here and are stored anew each time.
    qsizetype scalar(const QByteArray &bytes)
    {
        const auto it = m_unique.constFind(bytes);
        if (it != m_unique.cend())
            return *it;
        m_objects.push_back({bytes, {}});
        m_unique.insert(bytes, qsizetype(m_objects.size()) - 1);
        return qsizetype(m_objects.size()) - 1;
    }

    // Returns the object number of the value, adding whatever it contains along the way, or -1 on
    // failure.
    qsizetype add(const QVariant &value, int depth)
    {
        if (depth > m_maxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(m_maxDepth));
        QByteArray b;
        switch (propertyListType(value)) {
        case PropertyListType::Boolean:
            b.append(char(value.toBool() ? 0x09 : 0x08));
            return scalar(b);
        case PropertyListType::Integer: {
            const qint64 v = value.toLongLong();
            // Negative numbers always take 8 bytes because shorter integers are read as unsigned:
            // -1 in one byte would come back as 255.
            if (v < 0) {
                b.append(char(0x13));
                appendBE(b, quint64(v), 8);
            } else {
                appendInteger(b, quint64(v));
            }
            return scalar(b);
        }
        case PropertyListType::UnsignedInteger:
            // Uses 16 bytes with a zero upper half, since 2^63 or more in 8 bytes would be read
            // back as negative.
            b.append(char(0x14));
            appendBE(b, 0, 8);
            appendBE(b, value.toULongLong(), 8);
            return scalar(b);
        case PropertyListType::Real: {
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            b.append(char(0x23));
            appendBE(b, bits, 8);
            return scalar(b);
        }
        case PropertyListType::Date: {
            // Never destroyed: the exit handler's backups and closes reach it.
            static const QDateTime &reference = *new QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
            // A plain date counts as midnight UTC, so 2 January 2001 is stored as 86400.0 seconds.
            const QDateTime dt = value.metaType().id() == QMetaType::QDate
                ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                : value.toDateTime();
            const double seconds = double(reference.msecsTo(dt)) / 1000.0;
            quint64 bits;
            std::memcpy(&bits, &seconds, 8);
            b.append(char(0x33));
            appendBE(b, bits, 8);
            return scalar(b);
        }
        case PropertyListType::Data: {
            const QByteArray data = value.toByteArray();
            appendMarker(b, 0x4, quint64(data.size()));
            b += data;
            return scalar(b);
        }
        case PropertyListType::String: {
            const QString s = value.toString();
            bool ascii = true;
            for (QChar c : s)
                ascii = ascii && c.unicode() < 128;
            // A single character outside ASCII switches the whole string to two bytes per unit: é
            // alone is 61 00 E9. The count is in UTF-16 units, so a character beyond the basic
            // plane counts as two.
            if (ascii) {
                appendMarker(b, 0x5, quint64(s.size()));
                b += s.toLatin1();
            } else {
                appendMarker(b, 0x6, quint64(s.size()));
                for (QChar c : s)
                    appendBE(b, c.unicode(), 2);
            }
            return scalar(b);
        }
        case PropertyListType::UID: {
            const quint64 v = value.value<PropertyListUID>().value;
            const int bytes = bytesFor(v);
            b.append(char(0x80 | (bytes - 1)));
            appendBE(b, v, bytes);
            return scalar(b);
        }
        case PropertyListType::Array: {
            const QVariantList list = propertyListArray(value);
            // The container takes its number before its children. Adding them can reallocate
            // m_objects, so the references are gathered in a local vector and stored by index
            // afterwards; a reference to the element held across the loop would dangle.
            const qsizetype index = qsizetype(m_objects.size());
            m_objects.push_back({});
            appendMarker(m_objects.back().bytes, 0xA, quint64(list.size()));
            std::vector<qsizetype> refs;
            refs.reserve(size_t(list.size()));
            for (const QVariant &v : list) {
                const qsizetype r = add(v, depth + 1);
                if (r < 0)
                    return -1;
                refs.push_back(r);
            }
            m_objects[size_t(index)].refs = std::move(refs);
            return index;
        }
        case PropertyListType::Dictionary: {
            const PropertyListDictionary dict = PropertyListDictionary::fromVariant(value);
            const qsizetype index = qsizetype(m_objects.size());
            m_objects.push_back({});
            appendMarker(m_objects.back().bytes, 0xD, quint64(dict.size()));
            std::vector<qsizetype> keys, values;
            for (const auto &entry : dict) {
                const qsizetype k = add(entry.first, depth + 1);
                // The value is skipped when the key failed, which keeps the key's error message.
                const qsizetype v = k < 0 ? -1 : add(entry.second, depth + 1);
                if (v < 0)
                    return -1;
                keys.push_back(k);
                values.push_back(v);
            }
            // Objects are added pair by pair, but the format wants all keys before all values. Two
            // entries of new scalars under a top dictionary give keys 1, 3 and values 2, 4,
            // written as 1 3 2 4.
            keys.insert(keys.end(), values.begin(), values.end());
            m_objects[size_t(index)].refs = std::move(keys);
            return index;
        }
        case PropertyListType::Invalid:
            break;
        }
        return fail(QStringLiteral("a value of type %1 has no property-list form")
                        .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "null")));
    }

    int m_maxDepth;
    std::vector<Object> m_objects;
    QHash<QByteArray, qsizetype> m_unique;
    QString m_error;
};

} // namespace

QByteArray PropertyListBinaryWriter::write(const QVariant &plist, QString *error, int maxDepth)
{
    Writer writer(maxDepth);
    QByteArray out = writer.write(plist);
    // An empty array can only mean failure, as even the smallest list has a header and a trailer.
    if (out.isEmpty() && error)
        *error = writer.error();
    return out;
}

} // namespace platform
