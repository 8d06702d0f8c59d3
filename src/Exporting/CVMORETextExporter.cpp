/*
 * Adapts the tabbed text export through a line end, an encoding setting and a row mark of its own.
 */
#include "Exporting/CVMORETextExporter.h"

#include "Model/CVItem.h"

CVMORETextExporter::CVMORETextExporter()
{
    setEOLString(QStringLiteral("\r"));
}

platform::CFStringEncoding CVMORETextExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVMOREStringEncoding"));
    // An invalid id passes the choice on to the tabbed exporter.
    return own != platform::CFStringEncodingInvalidId ? own : CVTabbedTextExporter::defaultStringEncoding();
}

void CVMORETextExporter::appendHandleForItem(CVItem *item)
{
    appendString(handleShowsExpanded(item) ? QStringLiteral("+ ") : QStringLiteral("- "));
}
