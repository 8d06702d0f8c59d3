/*
 * Builds a Keynote 1 presentation from a theme by replacing its slide list with one slide for each
 * top-level row of the outline. _updatePresentation runs the steps in order: prepare the result,
 * load the slide template, add metadata, swap the list, fill it, and store the result in the
 * wrapper. A step that cannot go on returns false, which can leave the result element partly
 * changed.
 */
#include "Exporting/Keynote/CVKeynote1Exporter.h"

#include "Exporting/Keynote/CVKeynote1MasterSlide.h"
#include "Exporting/Keynote/CVKeynote1ThemeFile.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QFile>

using platform::FileWrapper;
using platform::Ref;

CVKeynote1Exporter::CVKeynote1Exporter(CVOutline *outline, CVKeynote1ThemeFile *theme)
    : CVKeynoteExporter(outline, theme)
{
}

CVKeynote1Exporter::~CVKeynote1Exporter() = default;

bool CVKeynote1Exporter::_updatePresentation()
{
    if (!_beginPresentation())
        return false;
    // Loaded before the metadata and slide list are touched, so a missing template ends the export
    // ahead of those changes.
    _setupSlideTemplate();
    if (!m_slideTemplate) {
        platform::log(QStringLiteral("Couldn't set up slide template."));
        return false;
    }
    _updateMetaData();
    VFXMLElement *result = resultElement();
    VFXMLElement *oldList = result->firstChildNamed(QStringLiteral("slide-list"));
    if (!oldList) {
        platform::log(QStringLiteral("Couldn't find /presentation/slide-list in theme."));
        return false;
    }
    // The index is taken before the removal, so the new list lands in the old one's place among
    // its siblings.
    const qsizetype index = result->indexOfChild(VFXMLNode(oldList));
    result->removeChildAtIndex(index);
    Ref<VFXMLElement> slideList = platform::make<VFXMLElement>(QStringLiteral("slide-list"));
    result->insertChildAtIndex(VFXMLNode(slideList), index);

    int number = 1;
    for (const Ref<CVItem> &row : outline()->rootItem()->children()) {
        // The cast gives null both for no master and for one of another class; either ends the
        // export before anything is stored in the wrapper.
        auto *master = dynamic_cast<CVKeynote1MasterSlide *>(_masterSlideForItem(row.get()));
        if (!master)
            return false;
        // Slides are numbered from 1 in row order, and each gets its bullets and notes before it
        // joins the list.
        Ref<VFXMLElement> slide = master->createSlideNumberFromTemplate(number++, m_slideTemplate.get());
        master->addBulletsForItemToSlide(row.get(), slide.get());
        master->addNotesForItemToSlide(row.get(), slide.get());
        slideList->appendChild(VFXMLNode(slide));
    }
    return _replacePresentationInWrapper(CVKeynote1ThemeFile::themeXMLFileName(),
                                         CVKeynote1ThemeFile::themeLoadingWhitespaceBehavior());
}

Ref<VFXMLElement> CVKeynote1Exporter::loadSlideTemplate()
{
    const QString path = platform::Bundle::pathForResourceOfType(QStringLiteral("Keynote1SlideTemplate"), QStringLiteral("xml"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("Couldn't load data for Keynote1SlideTemplate.xml from %1").arg(path));
        return nullptr;
    }
    // Declared outside the try block because the document is released at its end; this reference
    // keeps the root element alive.
    Ref<VFXMLElement> root;
    try {
        const Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(file.readAll(), nullptr);
        root = document->rootElement();
    } catch (const platform::Exception &) {
        // A parse failure becomes null, so callers test one result for both an unreadable file and
        // bad XML.
        root = nullptr;
    }
    if (!root)
        platform::log(QStringLiteral("Couldn't load XML from Keynote1SlideTemplate.xml"));
    return root;
}

void CVKeynote1Exporter::_setupSlideTemplate()
{
    m_slideTemplate = loadSlideTemplate();
}

void CVKeynote1Exporter::_updateMetaData()
{
    VFXMLElement *metadata = resultElement()->firstChildNamed(QStringLiteral("metadata"));
    // Missing metadata is only logged and the export continues, unlike a missing slide list.
    if (!metadata) {
        platform::log(QStringLiteral("Couldn't find /presentation/metadata"));
        return;
    }
    metadata->appendElementContainingString(QStringLiteral("exported-by"), QStringLiteral("Corvel"));
}
