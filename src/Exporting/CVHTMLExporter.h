#pragma once

#include "Exporting/CVStringExporter.h"

class CVColumn;

// The rows as an HTML fragment for programs that paste formatted text (mail,
// word processors, web editors): an outline of one column as nested lists,
// of several as a table whose first column is indented by level. Status and
// checkbox columns show as ballot boxes, notes as paragraphs under their
// row, line breaks inside values as <br>. Visible rows only, as the other
// text flavours of a copy.
class CVHTMLExporter : public CVStringExporter {
public:
    CVHTMLExporter();

    static QString externalStringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalStringRepresentation<CVHTMLExporter>(items, includeColumnTitles);
    }

protected:
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void appendColumnTitles() override;
    void startGroup() override;
    void endGroup() override;
    void appendRepresentationForItem(CVItem *item) override;
    void endItem(CVItem *item) override;

private:
    QString cellText(CVItem *item, CVColumn *column) const;
    QString noteHTML(CVItem *item) const;

    QList<CVColumn *> m_columns; // the value columns, without the note column
    bool m_asTable = false;
};
