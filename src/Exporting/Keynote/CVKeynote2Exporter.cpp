/*
 * Builds the presentation in the result element and then writes it, compressed, into the wrapper.
 * The base class prepares the result and picks a master slide for each top-level row; that master
 * makes the slide, then fills in its bullets and notes. Children are appended in call order, so
 * the sequence of steps also fixes the order of the elements in the output. A failure on any row
 * ends the export before the write step.
 */
#include "Exporting/Keynote/CVKeynote2Exporter.h"

#include "Exporting/Keynote/CVKeynote2MasterSlide.h"
#include "Exporting/Keynote/CVKeynote2ThemeFile.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

using platform::FileWrapper;
using platform::Ref;

CVKeynote2Exporter::CVKeynote2Exporter(CVOutline *outline, CVKeynote2ThemeFile *theme)
    : CVKeynoteExporter(outline, theme)
{
}

CVKeynote2Exporter::~CVKeynote2Exporter() = default;

const VFXMLWhitespaceBehavior *CVKeynote2Exporter::savingWhitespaceBehavior()
{
    static const Ref<VFXMLWhitespaceBehavior> behavior = [] {
        Ref<VFXMLWhitespaceBehavior> made = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Preserve);
        made->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("key:presentation"));
        return made;
    }();
    return behavior.get();
}

bool CVKeynote2Exporter::_updatePresentation()
{
    // Must succeed before anything else, since all later steps edit the result element.
    if (!_beginPresentation())
        return false;
    VFXMLElement *result = resultElement();
    result->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("BGShow-0"));
    result->setAttributeString(QStringLiteral("key:play-mode"), QStringLiteral("interactive"));
    result->setAttributeInteger(QStringLiteral("key:kiosk-slide-delay"), 5);
    result->setAttributeInteger(QStringLiteral("key:kiosk-build-delay"), 2);
    result->setAttributeString(QStringLiteral("key:mode"), QStringLiteral("once"));
    result->setAttributeString(QStringLiteral("key:version"), QStringLiteral("2004102100"));
    _updateMetaData();
    // The size is copied up to the presentation level, and the theme keeps its own. A theme
    // without one simply gets no size element here.
    if (VFXMLElement *size = result->firstChildAtPath(QStringLiteral("key:theme-list/key:theme/key:size")))
        result->appendChild(VFXMLNode(size->deepCopy()));
    // Searches afresh after each removal, so several old lists would all go before the new one is
    // appended.
    while (VFXMLElement *old = result->firstChildNamed(QStringLiteral("key:slide-list")))
        result->removeChild(VFXMLNode(old));
    VFXMLElement *slideList = result->appendElement(QStringLiteral("key:slide-list"));
    slideList->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("wonga"));
    result->appendElement(QStringLiteral("key:ui-state"));

    // Two separate sequences: slides count from 1, while bullets count from 0 and carry on across
    // slides. Two rows with two children each give slides 1 and 2, with bullets 0 to 2 on the
    // first and 3 to 5 on the second.
    int counter = 0;
    int number = 1;
    for (const Ref<CVItem> &row : outline()->rootItem()->children()) {
        // The cast yields null both for a missing master and for one of another kind, and either
        // abandons the whole export.
        auto *master = dynamic_cast<CVKeynote2MasterSlide *>(_masterSlideForItem(row.get()));
        if (!master)
            return false;
        Ref<VFXMLElement> slide = master->createSlideNumber(number++);
        master->addBulletsForItemToSlideCounter(row.get(), slide.get(), &counter);
        master->addNotesForItemToSlide(row.get(), slide.get());
        slideList->appendChild(VFXMLNode(slide));
    }
    return _replacePresentationInWrapper(CVKeynote2ThemeFile::themeXMLFileName(), savingWhitespaceBehavior(),
                                         [](const QByteArray &data) {
                                             return platform::compressedDataWithGzipHeaderCompressionLevel(data, true, -1);
                                         });
}

// Replaces any existing metadata with a single fresh element. Each append returns the new child,
// so the chain nests the elements rather than placing them side by side. The returned count covers
// all children of the result, not just the metadata.
qsizetype CVKeynote2Exporter::_updateMetaData()
{
    while (VFXMLElement *old = resultElement()->firstChildNamed(QStringLiteral("key:metadata")))
        resultElement()->removeChild(VFXMLNode(old));
    resultElement()->appendElement(QStringLiteral("key:metadata"))
        ->appendElement(QStringLiteral("key:exported-by"))
        ->appendElement(QStringLiteral("sf:string"))
        ->setAttributeString(QStringLiteral("sfa:string"), QStringLiteral("Corvel"));
    return resultElement()->childrenCount();
}
