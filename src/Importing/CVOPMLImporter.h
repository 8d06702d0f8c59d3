#pragma once

#include <QList>
#include <QSet>
#include <QString>

class CVItem;
class CVOutline;

namespace platform {
class FileWrapper;
}

// Reads an OPML file into an outline: a row per "outline" element of the
// body, its "text" as the topic, "_status" as the status box, "_note" as
// the note and every other attribute into a column of that title (made in
// name order after the existing columns), and the head's expansion state
// as the rows' expansion.
//
// Outside input: no document type definition, external entity or
// processing instruction is acted on; entity expansion and nesting are
// bounded, and a file past the bounds does not load; columns are capped.
class CVOPMLImporter {
public:
    static constexpr int MaxDepth = 256;
    // Attribute names past this many (in name order) make no column: a
    // file cannot make an outline too wide to show.
    static constexpr int MaxExtraColumns = 200;

    explicit CVOPMLImporter(CVOutline *outline);
    ~CVOPMLImporter();

    // False (and the outline unchanged) when the contents are not
    // well-formed XML within the bounds.
    bool importFile(platform::FileWrapper *wrapper);
    bool importData(const QByteArray &data);

    bool usesStatus() const { return m_usesStatus; }

    struct Element;

private:
    void processOPMLElement(const Element &element);
    void processHeadElement(const Element &head);
    void processBodyElement(const Element &body);
    void findPotentialColumns(const Element &element);
    void createExtraColumns();
    void addOutlineElementToItem(const Element &element, CVItem *parent);
    void applyExpansionState();

    CVOutline *m_outline;
    std::optional<QList<int>> m_expandedItemIndexes;
    bool m_usesStatus = false;
    QSet<QString> m_outlineAttributeNames;
};
