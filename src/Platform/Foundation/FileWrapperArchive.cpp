// The serialised form of a file wrapper: self-contained, big-endian, with
// every length and count checked against the bytes that are really there.
//
//   archive   = "CVFW" u16:version(1) u16:flags(0) node            (nothing after it)
//   node      = u8:kind u8:attrs [u16:permissions] [u32:hfs type] [u32:hfs creator]
//               string16:preferred-name body
//   body      = regular:   u64:length bytes
//               directory: u32:count { string16:key node }*count
//               link:      string16:destination
//   string16  = u16:length UTF-8 bytes
//
// kind: 0 regular file, 1 directory, 2 symbolic link. attrs: bit 0 permissions,
// bit 1 type code, bit 2 creator code, other bits zero. Keys must be safe file
// names (not empty, not "." or "..", no "/" or NUL), unique within their folder.

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/FileWrapperIO.h"

#include <QStringDecoder>

#include <cstring>

namespace platform {

namespace {

// Exactly four bytes with no terminating NUL, so code that uses it must pass the length 4 and must
// not treat it as a C string.
constexpr char Magic[4] = {'C', 'V', 'F', 'W'};
constexpr quint16 Version = 1;
constexpr quint8 AttrPermissions = 1, AttrType = 2, AttrCreator = 4;

void putU8(QByteArray &out, quint8 v) { out.append(char(v)); }
// The high byte goes first: 0x0102 becomes 01 02. The wider writers split their value into halves
// and end up here, so byte order is decided in one place.
void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}
void putU32(QByteArray &out, quint32 v)
{
    putU16(out, quint16(v >> 16));
    putU16(out, quint16(v));
}
void putU64(QByteArray &out, quint64 v)
{
    putU32(out, quint32(v >> 32));
    putU32(out, quint32(v));
}
// The prefix counts UTF-8 bytes, not characters. maxBytes has to stay within 65535, or the cast to
// 16 bits would store a wrong length.
void putString(QByteArray &out, const QString &s, int maxBytes)
{
    QByteArray utf8 = s.toUtf8();
    if (utf8.size() > maxBytes) {
        // Only preferred names can be this long; cut between characters.
        qsizetype cut = maxBytes;
        // utf8[cut] is the first byte to be dropped. While it is a continuation byte, the cut
        // moves back. With maxBytes 4, "abcé" is 61 62 63 c3 a9: a9 moves the cut to 3, c3 stops
        // it, and "abc" is kept.
        while (cut > 0 && (uchar(utf8[cut]) & 0xc0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    putU16(out, quint16(utf8.size()));
    out.append(utf8);
}

// Appends one node and, for a folder, its whole subtree, depth first. The fields must stay in the
// order in which ArchiveReader::readNode takes them, since nothing in the bytes names a field.
void writeNode(QByteArray &out, const FileWrapper &w)
{
    // The stored numbers are spelled out here, so reordering the Kind enum cannot change the
    // format.
    const quint8 kind = w.isRegularFile() ? 0 : w.isDirectory() ? 1 : 2;
    putU8(out, kind);
    const QVariantMap attributes = w.fileAttributes();
    const QVariant perms = attributes.value(FileWrapper::FilePosixPermissions);
    const auto type = w.hfsTypeCode();
    const auto creator = w.hfsCreatorCode();
    // This byte goes ahead of the optional values because it alone tells the reader which of them
    // follow.
    putU8(out, quint8((perms.isValid() ? AttrPermissions : 0) | (type ? AttrType : 0) | (creator ? AttrCreator : 0)));
    // The mask drops file type bits, which readNode would refuse: 0100644 is stored as 0644.
    if (perms.isValid())
        putU16(out, quint16(perms.toUInt() & 07777));
    if (type)
        putU32(out, *type);
    if (creator)
        putU32(out, *creator);
    putString(out, w.preferredFilename(), FileWrapper::MaxPreferredNameBytes);
    switch (w.kind()) {
    case FileWrapper::Kind::RegularFile: {
        const QByteArray contents = w.regularFileContents();
        putU64(out, quint64(contents.size()));
        out.append(contents);
        break;
    }
    case FileWrapper::Kind::Directory: {
        const auto &children = w.fileWrappers();
        putU32(out, quint32(children.size()));
        // The key is stored apart from the child's preferred name, which its own node carries, as
        // the two may differ.
        for (auto it = children.begin(); it != children.end(); ++it) {
            putString(out, it.key(), FileWrapper::MaxNameBytes);
            writeNode(out, *it.value());
        }
        break;
    }
    case FileWrapper::Kind::SymbolicLink:
        putString(out, w.symbolicLinkDestination(), FileWrapper::MaxLinkBytes);
        break;
    }
}

// Walks a cursor over the bytes. The first failure sets error and returns a null reference, which
// passes up through every level of the recursion.
class ArchiveReader {
public:
    // Keeps bare pointers into data, so the array must outlive the reader and stay unchanged while
    // it reads.
    explicit ArchiveReader(const QByteArray &data) : m_p(data.constData()), m_end(data.constData() + data.size()) {}

    QString error;

    Ref<FileWrapper> readArchive()
    {
        // Eight bytes cover the magic, version and flags, so the two reads below need no check of
        // their own.
        if (!need(8) || std::memcmp(m_p, Magic, 4) != 0)
            return fail(QStringLiteral("not a serialised file wrapper"));
        m_p += 4;
        quint16 version = u16(), flags = u16();
        if (version != Version || flags != 0)
            return fail(QStringLiteral("unsupported serialised file wrapper version %1").arg(version));
        Ref<FileWrapper> root = readNode(0);
        // Checked only when the root was read; otherwise the error from deeper down stands.
        if (root && m_p != m_end)
            return fail(QStringLiteral("unexpected data after the serialised file wrapper"));
        return root;
    }

private:
    const char *m_p;
    const char *m_end;
    // Counts nodes over the whole archive, not per folder, so many small folders cannot add up
    // past the limit.
    qint64 m_nodes = 0;

    Ref<FileWrapper> fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        return {};
    }
    // Compares with the bytes left instead of computing m_p + n, which could overflow for a huge
    // 64-bit length. The number readers below do not check for themselves: call this first.
    bool need(quint64 n) const { return quint64(m_end - m_p) >= n; }
    quint8 u8() { return quint8(*m_p++); }
    quint16 u16()
    {
        // Without uchar, a byte from 0x80 up could be sign-extended and spoil the high bits.
        quint16 v = quint16(quint16(uchar(m_p[0])) << 8 | uchar(m_p[1]));
        m_p += 2;
        return v;
    }
    quint32 u32()
    {
        // The high half is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated.
        quint32 hi = u16();
        return hi << 16 | u16();
    }
    quint64 u64()
    {
        quint64 hi = u32();
        return hi << 32 | u32();
    }
    // A UTF-8 string of at most maxBytes; nullopt when truncated, too long,
    // malformed or holding NUL.
    std::optional<QString> string(int maxBytes)
    {
        if (!need(2))
            return std::nullopt;
        const quint16 length = u16();
        if (length > maxBytes || !need(length))
            return std::nullopt;
        // Stateless makes a character cut off at the end of the bytes an error instead of
        // something held back for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = decoder(QByteArrayView(m_p, length));
        if (decoder.hasError() || s.contains(QChar(0)))
            return std::nullopt;
        m_p += length;
        return s;
    }

    // The root has depth 0. The depth check comes before any child is read, which bounds the
    // recursion and so the stack.
    Ref<FileWrapper> readNode(int depth)
    {
        if (depth > FileWrapper::MaxDepth)
            return fail(QStringLiteral("serialised file wrapper is nested too deeply"));
        if (++m_nodes > FileWrapper::MaxNodes)
            return fail(QStringLiteral("serialised file wrapper holds too many files"));
        if (!need(2))
            return fail(QStringLiteral("serialised file wrapper is truncated"));
        const quint8 kind = u8();
        const quint8 attrs = u8();
        if (kind > 2 || (attrs & ~(AttrPermissions | AttrType | AttrCreator)))
            return fail(QStringLiteral("serialised file wrapper is damaged"));
        // Gathered first and handed over at the end, because the wrapper does not exist until its
        // kind's body has been read.
        QVariantMap attributes;
        if (attrs & AttrPermissions) {
            if (!need(2))
                return fail(QStringLiteral("serialised file wrapper is truncated"));
            const quint16 permissions = u16();
            if (permissions & ~07777)
                return fail(QStringLiteral("serialised file wrapper is damaged"));
            attributes.insert(FileWrapper::FilePosixPermissions, int(permissions));
        }
        if (attrs & AttrType) {
            if (!need(4))
                return fail(QStringLiteral("serialised file wrapper is truncated"));
            attributes.insert(FileWrapper::FileHFSTypeCode, u32());
        }
        if (attrs & AttrCreator) {
            if (!need(4))
                return fail(QStringLiteral("serialised file wrapper is truncated"));
            attributes.insert(FileWrapper::FileHFSCreatorCode, u32());
        }
        auto preferred = string(FileWrapper::MaxPreferredNameBytes);
        if (!preferred)
            return fail(QStringLiteral("serialised file wrapper has a damaged file name"));

        Ref<FileWrapper> w;
        if (kind == 0) {
            if (!need(8))
                return fail(QStringLiteral("serialised file wrapper is truncated"));
            const quint64 length = u64();
            // Once this passes, the length is no larger than the data in memory, so the cast to
            // qsizetype below cannot lose anything.
            if (!need(length))
                return fail(QStringLiteral("serialised file wrapper is truncated"));
            // This QByteArray constructor copies the bytes, so the wrapper does not depend on the
            // archive's buffer.
            w = FileWrapper::createRegularFileWithContents(QByteArray(m_p, qsizetype(length)));
            m_p += length;
        } else if (kind == 1) {
            if (!need(4))
                return fail(QStringLiteral("serialised file wrapper is truncated"));
            const quint32 count = u32();
            // Each child takes at least a key and a node header: a count that
            // the remaining bytes cannot hold is refused before anything is made.
            constexpr quint64 MinChild = 2 + 1 + 2 + 2 + 4;
            if (count > FileWrapper::MaxNodes || quint64(count) * MinChild > quint64(m_end - m_p))
                return fail(QStringLiteral("serialised file wrapper has an impossible number of files"));
            w = FileWrapperIO::make(FileWrapper::Kind::Directory);
            auto &children = FileWrapperIO::children(*w);
            for (quint32 i = 0; i < count; ++i) {
                auto key = string(FileWrapper::MaxNameBytes);
                if (!key || !FileWrapper::isSafeFileName(*key))
                    return fail(QStringLiteral("serialised file wrapper holds an unsafe file name"));
                // Tested before the child is parsed, so a repeated key costs no further work.
                if (children.contains(*key))
                    return fail(QStringLiteral("serialised file wrapper holds \"%1\" twice").arg(*key));
                Ref<FileWrapper> child = readNode(depth + 1);
                // No message is added, as the nested call has already recorded why it failed.
                if (!child)
                    return {};
                child->setFilename(QString());
                children.insert(*key, child);
            }
        } else {
            auto destination = string(FileWrapper::MaxLinkBytes);
            // string() accepts an empty text, which is fine for a preferred name but not for a
            // link, so it is refused here.
            if (!destination || destination->isEmpty())
                return fail(QStringLiteral("serialised file wrapper has a damaged link"));
            w = FileWrapper::createSymbolicLinkWithDestination(*destination);
        }
        // Assigned after creation for all three kinds, replacing whatever attributes the wrapper
        // started with.
        FileWrapperIO::attributes(*w) = attributes;
        FileWrapperIO::preferredFilename(*w) = *preferred;
        return w;
    }
};

} // namespace

// The header takes 8 bytes. An empty regular file with no attributes and no preferred name adds 2
// + 2 + 8, making 20 in all.
QByteArray FileWrapper::serializedRepresentation() const
{
    QByteArray out;
    out.append(Magic, 4);
    putU16(out, Version);
    putU16(out, 0);
    writeNode(out, *this);
    return out;
}

// Returns null on failure and fills error if one was given. On success error is left untouched, so
// test the result and not the text.
Ref<FileWrapper> FileWrapper::createWithSerializedRepresentation(const QByteArray &data, QString *error)
{
    ArchiveReader reader(data);
    Ref<FileWrapper> w = reader.readArchive();
    if (!w && error)
        *error = reader.error;
    return w;
}

} // namespace platform
