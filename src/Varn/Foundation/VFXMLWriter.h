#pragma once

#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <algorithm>

class VFXMLDocument;
class VFXMLElement;
class VFXMLNode;

// Writes a VFXMLDocument as bytes, following its whitespace behaviour: the
// whole tree at once (write), or in pieces as the document is built (the
// members below, which VFXMLDocument drives), to the same bytes.
class VFXMLWriter {
public:
    // Empty with `error` set when the document cannot be written.
    static QByteArray write(const VFXMLDocument &document, QString *error);

    // Deeper trees are refused: the reader would refuse them too, and a tree
    // that contains itself never ends.
    static int maximumDepth();
    // Indentation stops growing here, so deep trees stay linear in size.
    static constexpr int MaximumIndentLevel = 128;

    // An element whose start tag is written and whose children follow.
    struct Frame {
        const VFXMLElement *element = nullptr;
        VFXMLWhitespaceBehavior::Type behavior = VFXMLWhitespaceBehavior::Auto;
        bool indentChildren = false;
        int level = 0;
    };

    explicit VFXMLWriter(const VFXMLDocument &document);

    // UTF-8 bytes go to `sink` in pieces of about a mebibyte as they are
    // encoded, the rest when finished, so the output never stands whole in
    // memory; finish() then answers an empty array. A sink that answers false
    // fails the writer.
    void setSink(VFXMLByteSink sink) { m_sink = std::move(sink); }

    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }

    // Declaration, DOCTYPE and processing instructions.
    bool writeProlog();
    // The start tag of an element that has (or, as the caller promises, will
    // have) children, elements only when childrenAreElements. `parent` is null
    // for the root; `depth` counts its open ancestors.
    Frame startElement(const VFXMLElement *element, const Frame *parent, bool childrenAreElements, int depth);
    // One whole child of an open element.
    void writeChild(const Frame &parent, const VFXMLNode &child, int depth);
    // A string or an already escaped XML string.
    void writeText(const VFXMLNode &child);
    // A child element of `parent` holding `text` only (none when empty), no
    // attributes: the bytes writeChild gives such an element, without one.
    void writeLeaf(const Frame &parent, const QString &name, const QString &text, int depth);
    void endElement(const Frame &frame);
    // The bytes written, ended; empty after a failure.
    QByteArray finish();

private:
    bool fail(const QString &reason);
    void writeElement(const VFXMLElement *element, const Frame *parent, int depth);
    void openTag(const VFXMLElement *element);
    void indentTo(int level);
    // Called after every step: only the size check stays in line.
    void flushIfLarge()
    {
        if (m_out.size() >= FlushCharacters)
            flushLarge();
    }
    void flushLarge();
    void flushUTF8();
    void sendToSink();
    VFXMLWhitespaceBehavior::Type ownBehavior(const QString &elementName);

    // UTF-8 goes out in pieces: the whole text as UTF-16 beside its UTF-8 copy
    // would double the writer's peak for a large outline. Between two steps the
    // text never ends inside a character.
    static constexpr qsizetype FlushCharacters = 64 * 1024;

    const VFXMLDocument &m_document;
    const VFXMLWhitespaceBehavior *m_behaviors = nullptr;
    // Element names are shared strings, so the same name comes back at the same
    // address: its behaviour is found without hashing it (the name is held, so
    // the address cannot pass to another one).
    struct KnownBehavior {
        QString name;
        VFXMLWhitespaceBehavior::Type own = VFXMLWhitespaceBehavior::Auto;
        bool known = false;
    };
    KnownBehavior m_knownBehaviors[8];
    quint32 m_encoding = 0;
    QString m_encodingLabel;
    // Text not yet encoded. Appended through raw pointers: QString's own
    // append checks and grows on every call, and a row makes about a hundred.
    class Pending {
    public:
        void append(QStringView text)
        {
            const qsizetype size = text.size();
            char16_t *at = room(size);
            const char16_t *from = text.utf16();
            // Names and indentation are short: a call to copy them costs more than they do.
            if (size <= 16) {
                for (qsizetype i = 0; i < size; ++i)
                    at[i] = from[i];
            } else {
                std::copy(from, from + size, at);
            }
            m_used += size;
        }
        void append(QLatin1StringView text)
        {
            char16_t *at = room(text.size());
            for (char c : text)
                *at++ = char16_t(uchar(c));
            m_used += text.size();
        }
        void append(char16_t c)
        {
            *room(1) = c;
            ++m_used;
        }
        void append(QLatin1Char c) { append(char16_t(c.unicode())); }
        template <typename Text>
        Pending &operator+=(const Text &text)
        {
            append(text);
            return *this;
        }
        const char16_t *data() const { return m_data; }
        qsizetype size() const { return m_used; }
        void clear() { m_used = 0; }
        // All of it as a string, emptied.
        QString take();

    private:
        char16_t *room(qsizetype count)
        {
            if (m_capacity - m_used < count)
                grow(count);
            return m_data + m_used;
        }
        void grow(qsizetype count);

        QString m_storage;
        char16_t *m_data = nullptr;
        qsizetype m_used = 0;
        qsizetype m_capacity = 0;
    };

    void appendEscapedText(const QString &text);

    Pending m_out;
    QString m_scratch;
    QByteArray m_utf8;
    VFXMLByteSink m_sink;
    QStringEncoder m_utf8Encoder;
    bool m_encoderMayHoldHalfPair = false;
    QString m_error;
    bool m_failed = false;
};
