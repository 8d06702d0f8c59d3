#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

namespace platform {

class ParagraphStyle;
class TextAttachment;

// The attributes of a run of text: keys (see AttributeNames.h, or any string a
// later layer adds) with QVariant values. A value type whose contents are
// interned: equal dictionaries share one immutable node, so runs compare by
// pointer and an outline of many rows in a few styles keeps a few nodes.
// Invalid (null) QVariants are never stored: setting one removes the key.
// Dictionaries may be made, copied and read on any thread (so may attributed
// strings); attachment objects in them stay main-thread objects.
class AttributeDictionary {
public:
    using Entry = std::pair<QString, QVariant>;

    AttributeDictionary() noexcept = default;
    AttributeDictionary(std::initializer_list<Entry> entries);
    explicit AttributeDictionary(const QVariantMap &map);
    AttributeDictionary(const AttributeDictionary &other) noexcept;
    AttributeDictionary(AttributeDictionary &&other) noexcept;
    AttributeDictionary &operator=(const AttributeDictionary &other) noexcept;
    AttributeDictionary &operator=(AttributeDictionary &&other) noexcept;
    ~AttributeDictionary();

    bool isEmpty() const noexcept { return m_node == nullptr; }
    qsizetype count() const noexcept;
    bool contains(const QString &key) const;
    // The value of key; an invalid QVariant when absent.
    QVariant value(const QString &key) const;
    QStringList keys() const;
    QVariantMap toVariantMap() const;

    // Entries sorted by key.
    const Entry *begin() const noexcept;
    const Entry *end() const noexcept;

    // New dictionaries; the receiver is unchanged.
    AttributeDictionary withValue(const QString &key, const QVariant &value) const;
    AttributeDictionary without(const QString &key) const;
    // The receiver's entries overridden by other's.
    AttributeDictionary mergedWith(const AttributeDictionary &other) const;

    void setValue(const QString &key, const QVariant &value) { *this = withValue(key, value); }
    void removeValue(const QString &key) { *this = without(key); }

    // Typed shortcuts for the attributes the text system itself reads.
    Ref<TextAttachment> attachment() const;
    bool hasParagraphStyle() const;
    // The paragraph style, or the default one when there is none.
    ParagraphStyle paragraphStyle() const;

    // Interned: equal contents are the same node.
    bool operator==(const AttributeDictionary &other) const noexcept { return m_node == other.m_node; }
    const void *identity() const noexcept { return m_node; }

    // Number of distinct live dictionaries (diagnostics and tests).
    static qsizetype internedCount();
    // How values of a type of the layers above hash (they all hash alike
    // otherwise, which makes many distinct values slow to intern). Equal
    // values must hash alike. Register before dictionaries hold the type.
    static void registerValueHash(int metaTypeId, size_t (*hash)(const void *value));

    struct Node;

private:
    explicit AttributeDictionary(Node *adopted) noexcept : m_node(adopted) {}
    Node *m_node = nullptr;
};

size_t qHash(const AttributeDictionary &dictionary, size_t seed = 0) noexcept;

} // namespace platform

Q_DECLARE_METATYPE(platform::AttributeDictionary)
