#pragma once

#include "Exporting/CVTabbedTextExporter.h"

// Tabbed text as the MORE outliner reads it: carriage returns, "+ " before
// rows whose children follow and "- " before the others, no status boxes
// and no headings. Encoding: the "CVMOREStringEncoding" default, then the
// tabbed exporter's.
class CVMORETextExporter : public CVTabbedTextExporter {
public:
    CVMORETextExporter();

    static platform::CFStringEncoding defaultStringEncoding();
    static QByteArray externalRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalRepresentation<CVMORETextExporter>(items, includeColumnTitles);
    }

protected:
    platform::CFStringEncoding classDefaultStringEncoding() const override { return defaultStringEncoding(); }
    void appendHandleForItem(CVItem *item) override;
    void appendCheckboxForItem(CVItem *) override {}
    void appendHeadingForItem(CVItem *) override {}
};
