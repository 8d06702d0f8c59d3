#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QSet>
#include <QVarLengthArray>

#include <deque>
#include <memory>
#include <optional>

class QBuffer;
class QXmlStreamAttributes;
class QXmlStreamReader;

// Reads a document in order, handing out the children of chosen elements one
// at a time instead of building the whole tree: an element whose name the
// caller streams comes back as itself with its attributes and no children,
// and its own children follow; every other element comes back whole. Large
// files read this way never hold more than one row's elements at once.
//
// The bounds, whitespace rules and refusals are the ones of the whole-tree
// parse (VFXMLParser builds its trees with this class): whatever fails raises
// VFXMLLoadError with the same reason.
class VFXMLStreamParser {
public:
    VFXMLStreamParser(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior,
                      const VFXMLDocument::Limits &limits);
    ~VFXMLStreamParser();

    // Reads up to the start of the root element and enters it (depth 0).
    // Returns the root with its attributes and no children.
    platform::Ref<VFXMLElement> readPrologue();
    const QString &dtdSystemID() const { return m_dtdSystemID; }
    const QString &dtdPublicID() const { return m_dtdPublicID; }
    const QList<VFXMLDocument::ProcessingInstruction> &processingInstructions() const { return m_instructions; }

    // Names of the elements handed out open (only below elements that are
    // themselves streamed; the root always is).
    void setStreamedNames(const QSet<QString> &names) { m_streamedNames = names; }

    // The number of streamed elements entered and not yet ended (the root
    // counts; 0 once it has ended).
    qsizetype depth() const;

    // The next child of the innermost entered element: text, a whole element,
    // or a streamed element (then *streamed is true and it has been entered:
    // its children come next). Null when the element ends; it is then left.
    VFXMLNode nextChild(bool *streamed = nullptr);
    // Reads past the end of the entered element at depth (0 for the root) and
    // every element entered inside it, keeping nothing.
    void skipToEndOfDepth(qsizetype depth);
    // Reads the rest of the innermost entered element into it as children and
    // leaves it.
    void readRestIntoCurrentElement();
    // Reads whatever follows the root (which must have ended), raising on errors.
    void finish();

    // Right after readPrologue: reads the rest of the file at once, checking
    // all of it as the reads that follow would (every refusal raises here),
    // and keeps what they hand out in a compact form they then read from.
    // A caller learns that the whole file is good before it acts on any of
    // it, and the file is parsed once.
    void readAheadToEnd();
    // Reading ahead scans the bytes itself where it can, and leaves files it
    // does not take on to the stream reader (the outcome is the same either
    // way). Off, the stream reader reads everything: tests compare the two.
    void setScansBytes(bool scans) { m_scansBytes = scans; }
    // Whether the last read ahead scanned the bytes itself.
    bool scannedBytes() const { return m_scannedBytes; }
    // Reading back what was read ahead, gives the memory of the bytes passed
    // back to the system, where this parser alone holds them: a large file's
    // bytes then do not stay beside everything made from them. Bytes shared
    // with anyone else are left as they are.
    void setReleasesBytesRead(bool releases) { m_releasesBytesRead = releases; }
    // How many of the bytes, from the first, went back so far.
    qsizetype bytesReleased() const { return m_bytesReleased; }

    // Elements a reader cannot read without an attribute (element name,
    // attribute name): reading ahead notes whether any such element lacks it
    // or has it empty, so that the caller can find out before acting.
    void setRequiredAttributes(const QList<std::pair<QString, QString>> &required) { m_required = required; }
    bool lacksRequiredAttribute() const { return m_lacksRequired; }

    // An attribute whose values should differ between elements of one name
    // (element name, attribute name): reading ahead notes whether two such
    // elements carry the same value (empty values aside). Values are compared
    // by hash, so two different ones may rarely count as the same: never the
    // other way round.
    void setDistinctAttribute(const QString &element, const QString &attribute)
    {
        m_distinctElement = element;
        m_distinctAttribute = attribute;
    }
    bool checksDistinctAttribute() const { return !m_distinctElement.isEmpty(); }
    bool repeatsDistinctAttribute() const { return m_repeatsDistinct; }
    // How many such elements carry a value, once read ahead: what a table keyed
    // by them will hold.
    size_t distinctAttributeValueCount() const { return m_distinctCount; }

    // Where a streamed element's children start on what was read ahead.
    struct Place {
        size_t piece = 0;
        qsizetype offset = 0;
        auto operator<=>(const Place &) const = default;
    };
    // Passes the streamed element just handed out (entered, nothing of it read
    // yet), to be read back later: answers where its children start, and keeps
    // what was read ahead (and the bytes it refers to) from there on until it is
    // read back. None without a read ahead.
    std::optional<Place> passEnteredElement();
    // Hands out the children of the element passed at the place as those of the
    // element given, entered at depth 0 (a cursor made on it reads them), while
    // the read in progress waits; endReadingBack takes that up again and lets the
    // place go.
    void beginReadingBack(Place place, const platform::Ref<VFXMLElement> &element);
    void endReadingBack();

private:
    enum class Mode { Stream, Build, Skip };
    struct Open;
    // Processes one token; true when a node became ready or a streamed element ended.
    bool step();
    void flushText(Open &open);
    void readDTD();
    void readInstruction();
    void countText(qsizetype n);
    // Reading ahead: one token of the file checked and kept on the tape.
    void recordStep();
    // Shared by reading the file in order and reading it ahead.
    std::optional<quint32> checkStart(qsizetype depth, bool rootEnded, const QXmlStreamAttributes &attributes,
                                      QVarLengthArray<quint32, 8> &attributeIDs);
    VFXMLWhitespaceBehavior::Type behaviorFor(quint32 nameID, VFXMLWhitespaceBehavior::Type parent);
    void takeCharacters(QString &pending, VFXMLWhitespaceBehavior::Type behavior, bool keep);
    void takeEntity(QString &pending);
    // Shared by reading the file in order and reading the tape back.
    bool enterElement(const platform::Ref<VFXMLElement> &element, quint32 nameID,
                      VFXMLWhitespaceBehavior::Type behavior, qsizetype childCount);
    void deliverText(Open &open, const QString &text);
    bool leaveElement();
    void recordText(QString &pending);
    bool scanAhead();
    // Reading back: one token of the tape.
    bool replayStep();
    void releaseBytesBefore(qsizetype offset);
    bool isStreamedName(quint32 id);
    platform::Ref<VFXMLElement> madeElement(const QString &name);
    void requireName(const QString &name, const char *what);
    void requireNameID(quint32 id, const char *what);
    [[noreturn]] void raiseReaderError();


    std::unique_ptr<QXmlStreamReader> m_reader;
    QByteArray m_data;
    std::unique_ptr<QBuffer> m_buffer;
    platform::Ref<const VFXMLWhitespaceBehavior> m_whitespaceBehavior;
    VFXMLDocument::Limits m_limits;
    QSet<QString> m_streamedNames;
    QString m_dtdSystemID;
    QString m_dtdPublicID;
    QList<VFXMLDocument::ProcessingInstruction> m_instructions;
    std::vector<Open> m_stack;
    struct Ready {
        VFXMLNode node;
        bool streamed = false;
        bool end = false;
    };
    std::deque<Ready> m_ready;
    class NameTable;
    std::unique_ptr<NameTable> m_names;
    class Tape;
    std::unique_ptr<Tape> m_tape; // what readAheadToEnd kept, read back by step()
    std::unique_ptr<Tape> m_recording;
    struct Recorded {
        VFXMLWhitespaceBehavior::Type behavior = VFXMLWhitespaceBehavior::Auto;
        QString pendingText;
        char16_t *childCount = nullptr; // in the element's start on the tape
        qsizetype children = 0;
    };
    void recordPush(VFXMLWhitespaceBehavior::Type behavior, char16_t *childCount);
    std::vector<Recorded> m_recordStack; // entries below m_recordDepth are open
    qsizetype m_recordDepth = 0;
    // The elements replayStep made last: one let go by everyone else is made again in place.
    std::vector<platform::Ref<VFXMLElement>> m_made;
    size_t m_madeNext = 0;
    std::vector<signed char> m_streamedByID; // -1 until asked
    std::vector<signed char> m_validByID;    // -1 until asked
    std::vector<signed char> m_ownBehaviorByID; // -1 until asked
    QList<std::pair<QString, QString>> m_required;
    std::vector<signed char> m_requiresByID; // -1 until asked
    bool m_lacksRequired = false;
    QString m_distinctElement;
    QString m_distinctAttribute;
    std::vector<size_t> m_distinctHashes; // while reading ahead
    bool m_repeatsDistinct = false;
    size_t m_distinctCount = 0;
    void noteDistinctValues(std::vector<size_t> &hashes);
    std::vector<Place> m_passed; // sorted; the tape is kept from the first
    void keepPassed();
    struct ReadInProgress {
        std::vector<Open> stack;
        std::deque<Ready> ready;
        Place at;
        Place reading;
    };
    std::unique_ptr<ReadInProgress> m_readInProgress; // while a passed element is read back
    QString m_pendingSpace;
    qsizetype m_textCharacters = 0;
    qsizetype m_maximumText = 0;
    bool m_hasExternalSubset = false;
    bool m_rootSeen = false;
    bool m_scansBytes = true;
    bool m_scannedBytes = false;
    bool m_releasesBytesRead = false;
    qsizetype m_bytesReleased = 0;
    size_t m_releasedAtPiece = 0;
};
