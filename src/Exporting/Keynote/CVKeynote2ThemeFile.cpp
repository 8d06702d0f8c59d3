/*
 * Supplies what the shared theme loading needs to know about Keynote 2 bundles: which entry holds
 * the XML, what its root is called on reading and on writing, how whitespace is treated, and where
 * the master slides sit in the tree. create() is the way in, because the constructor only passes
 * its arguments on and _initialize() is what reads the bundle and may refuse it.
 * loadMasterSlides() runs later, when the base class first needs masters or an output tree.
 */
#include "Exporting/Keynote/CVKeynote2ThemeFile.h"

#include "Exporting/Keynote/CVKeynote2Exporter.h"
#include "Exporting/Keynote/CVKeynote2MasterSlide.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

using platform::Ref;

Ref<CVKeynote2ThemeFile> CVKeynote2ThemeFile::create(CVKeynoteThemeLocation *location, const QString &path)
{
    Ref<CVKeynote2ThemeFile> theme = platform::make<CVKeynote2ThemeFile>(location, path);
    // On failure the local reference is the only one, so the half-filled theme is released here
    // and never reaches a caller.
    if (!theme->_initialize())
        return nullptr;
    return theme;
}

CVKeynote2ThemeFile::CVKeynote2ThemeFile(CVKeynoteThemeLocation *location, const QString &path)
    : CVKeynoteThemeFile(location, path)
{
}

QString CVKeynote2ThemeFile::themeXMLFileName()
{
    return QStringLiteral("index.apxl.gz");
}

QString CVKeynote2ThemeFile::themeRootElementName()
{
    return QStringLiteral("key:metatheme");
}

QString CVKeynote2ThemeFile::themeOutputRootElementName()
{
    return QStringLiteral("key:presentation");
}

const VFXMLWhitespaceBehavior *CVKeynote2ThemeFile::themeLoadingWhitespaceBehavior()
{
    // The static reference keeps the behaviour alive for the whole process, which is why handing
    // out a bare pointer below works.
    static const Ref<VFXMLWhitespaceBehavior> behavior = [] {
        Ref<VFXMLWhitespaceBehavior> made = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
        made->setBehaviorForElementName(VFXMLWhitespaceBehavior::Ignore, QStringLiteral("key:metatheme"));
        return made;
    }();
    return behavior.get();
}

void CVKeynote2ThemeFile::loadMasterSlides(VFXMLElement *rootElement)
{
    VFXMLElement *themeList = rootElement ? rootElement->firstChildNamed(QStringLiteral("key:theme-list")) : nullptr;
    VFXMLElement *theme = themeList ? themeList->firstChildNamed(QStringLiteral("key:theme")) : nullptr;
    if (!theme) {
        platform::log(QStringLiteral("No 'key:theme' element found in '%1'").arg(path()));
        return;
    }
    VFXMLElement *masters = theme->firstChildNamed(QStringLiteral("key:master-slides"));
    if (!masters) {
        platform::log(QStringLiteral("No master slides element found in '%1'").arg(path()));
        return;
    }
    // An element that yields no master slide is skipped, and the others still load.
    for (VFXMLElement *element : masters->childElementsNamed(QStringLiteral("key:master-slide")))
        if (Ref<CVKeynote2MasterSlide> master = CVKeynote2MasterSlide::create(element, this))
            addMasterSlide(master.get());
}

Ref<CVKeynoteExporter> CVKeynote2ThemeFile::createExporterWithOutline(CVOutline *outline)
{
    return platform::make<CVKeynote2Exporter>(outline, this);
}
