#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class VFXMLStreamParser;
class VFXMLWriter;

// Takes written bytes in order, a piece at a time; false when they could not go.
using VFXMLByteSink = std::function<bool(const char *bytes, qsizetype size)>;

// An XML document held as a tree of VFXMLElement: the DOCTYPE's public and
// system identifiers, the processing instructions before the root element, the
// root, and a whitespace behaviour that says where whitespace counts.
//
// Parsing never touches the network or the file system: no DTD and no external
// entity is ever fetched. An external entity declared in the document is left
// out where it is referenced; an undeclared reference is an error, except in a
// document with an external DTD, where a name of VFStringForEntityName is
// replaced by its character and any other is left out. Internal entities are
// expanded, within a bound. Input size, nesting depth and the amount of text
// are bounded; whatever fails raises VFXMLLoadError with the reason.
//
// Built documents keep a stack of open elements for writing in order
// (pushElement, appendString, popElement), like a stream writer.
class VFXMLDocument : public platform::RefCounted {
public:
    static constexpr quint32 UTF8StringEncoding = 0x08000100;

    struct Limits {
        // Far above what an outline of millions of rows writes; hostile input
        // is held back by the depth and text bounds, which do not grow with
        // honest files.
        qsizetype maximumInputBytes = qsizetype(2) * 1024 * 1024 * 1024;
        int maximumDepth = 2048;
        // Characters of names, text and attribute values together, and never
        // more than 8 per input byte plus 1 Mi: guards against entity
        // expansion that multiplies a small input.
        qsizetype maximumTextCharacters = qsizetype(4) * 1024 * 1024 * 1024;
    };

    struct ProcessingInstruction {
        QString name;
        QString value;
        bool operator==(const ProcessingInstruction &) const = default;
    };

    // Parses `data`; a null behaviour means Ignore everywhere.
    VFXMLDocument(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior);
    VFXMLDocument(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior, const Limits &limits);

    // A new document with an empty root of the name. A null system identifier
    // and a null public identifier write no DOCTYPE.
    VFXMLDocument(const QString &rootElementName, const QUrl &dtdSystemID, const QString &dtdPublicID,
                  const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding);
    // A new document around an existing root (shared, not copied).
    VFXMLDocument(VFXMLElement *rootElement, const QUrl &dtdSystemID, const QString &dtdPublicID,
                  const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding);
    // What a stream parser read before the root: its DOCTYPE and processing
    // instructions, around the root as read so far (children come later).
    VFXMLDocument(const VFXMLStreamParser &parser, VFXMLElement *rootElement,
                  const VFXMLWhitespaceBehavior *whitespaceBehavior);

    VFXMLElement *rootElement() const { return m_rootElement.get(); }
    QUrl dtdSystemID() const { return QUrl(m_dtdSystemIDString); }
    // As written in the file (or made from the URL given).
    const QString &dtdSystemIDString() const { return m_dtdSystemIDString; }
    const QString &dtdPublicID() const { return m_dtdPublicID; }
    const VFXMLWhitespaceBehavior *whitespaceBehavior() const { return m_whitespaceBehavior.get(); }
    quint32 stringEncoding() const { return m_stringEncoding; }

    // In document order. Names and values are checked when added (a valid name,
    // not "xml"; no "?>" in the value): NSInvalidArgumentException otherwise.
    const QList<ProcessingInstruction> &processingInstructions() const { return m_processingInstructions; }
    void addProcessingInstructionNamedValue(const QString &name, const QString &value);
    // The value of the first instruction of the name; null when there is none.
    QString valueOfProcessingInstructionNamed(const QString &name) const;

    // Values for the writers of the sub-trees (a colour space name, ...).
    QVariant userObjectForKey(const QString &key) const { return m_userObjects.value(key); }
    void setUserObjectForKey(const QVariant &object, const QString &key);

    // Identifiers the writers of sub-trees give objects (the files of a
    // package, for one), so that later elements can refer to them. Not owned.
    QString identifierForObject(const void *object) const { return m_objectIdentifiers.value(object); }
    void setIdentifierForObject(const QString &identifier, const void *object);

    // Writing in order: the open elements, the root at the bottom.
    VFXMLElement *topElement() const { return m_elementStack.last(); }
    VFXMLElement *pushElement(const QString &name);
    // Raises NSInternalInconsistencyException when only the root is open.
    void popElement();
    void appendString(const QString &string);
    void appendElementContainingString(const QString &name, const QString &string);
    void setAttributeString(const QString &name, const QString &value);
    void setAttributeInteger(const QString &name, qint64 value);
    void setAttributeReal(const QString &name, double value);

    // The document as bytes in its encoding: declaration, DOCTYPE, processing
    // instructions, root. Empty (with a warning) when it cannot be written: an
    // encoding other than UTF-8, UTF-16, ISO Latin 1 or ASCII, a name the
    // encoding cannot hold, or a tree deeper than the reader accepts by default.
    QByteArray xmlData() const;

    // Writing as the document is built, so that a large document never stands
    // whole in memory (UTF-8 documents only; others are written whole). Once
    // every open element is marked as holding elements only, each element that
    // completes is written and dropped from the tree; the bytes are the same
    // as xmlData() would give. After the first element is written, attributes
    // of open elements and processing instructions can no longer change
    // (NSInternalInconsistencyException), and the document ends with
    // takeXMLData(), not xmlData().
    void beginWritingAsBuilt();
    // The same, with the bytes handed to `sink` in pieces as they are encoded
    // instead of kept: takeXMLData() then answers an empty array, and
    // sinkFailed() whether the writer or the sink gave up.
    void beginWritingAsBuilt(VFXMLByteSink sink);
    bool sinkFailed() const { return m_sinkFailed; }
    // The caller's promise that the top element gets no text, only elements.
    // While every open element below the root is so marked, an element
    // containing a string is written as it is appended (never made), and the
    // elements pushed are made again from those already written.
    void markTopElementHoldsElementsOnly();
    // The document as bytes: xmlData(), or the rest of a document written as
    // built. Empty (with a warning) when it cannot be written.
    QByteArray takeXMLData();

    // What readers rejected through VFXMLRejectElement, as "name at /path"
    // (the first 100).
    const QStringList &rejectedElements() const { return m_rejectedElements; }
    void noteRejectedElement(const QString &description);

    ~VFXMLDocument() override;

private:
    void parse(const QByteArray &data, const Limits &limits);
    void setUp(const QString &dtdSystemID, const QString &dtdPublicID,
               const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding);

    platform::Ref<VFXMLElement> m_rootElement;
    QString m_dtdSystemIDString;
    QString m_dtdPublicID;
    platform::Ref<const VFXMLWhitespaceBehavior> m_whitespaceBehavior;
    quint32 m_stringEncoding = UTF8StringEncoding;
    QList<ProcessingInstruction> m_processingInstructions;
    QHash<QString, QVariant> m_userObjects;
    QHash<const void *, QString> m_objectIdentifiers;
    QList<VFXMLElement *> m_elementStack;
    QStringList m_rejectedElements;

    struct WrittenFrame;
    void _writeCompletedElements();
    void _checkNotWritten(const char *what) const;
    // Raises as a new element of the name would; names seen before are not checked again.
    void _checkElementName(const QString &name);
    std::unique_ptr<VFXMLWriter> m_writer; // while writing as built
    std::vector<WrittenFrame> m_writtenFrames; // beside m_elementStack while writing as built
    // Open elements not marked as holding elements only: while any is, nothing is written.
    qsizetype m_framesHoldingText = 0;
    // The open elements at the bottom whose start tags are written and which
    // hold nothing but their open child: no completed element is left in them.
    qsizetype m_cleanFrames = 0;
    // Elements written and held by nobody else, made again for the next push:
    // a row's elements would otherwise be allocated and freed for every row.
    std::vector<platform::Ref<VFXMLElement>> m_spareElements;
    QString m_checkedNames[64];
    bool m_writingStarted = false;
    VFXMLByteSink m_sink;
    bool m_sinkFailed = false;
};
