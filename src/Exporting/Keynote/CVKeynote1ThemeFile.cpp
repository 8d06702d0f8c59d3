/*
 * Supplies the Keynote 1 answers to the base class's questions about a theme: file name, root
 * elements, whitespace handling, master slides and exporter. Construction has two steps, and a
 * theme whose initialization fails is never handed out. The static getters give the same values
 * without needing a theme object.
 */
#include "Exporting/Keynote/CVKeynote1ThemeFile.h"

#include "Exporting/Keynote/CVKeynote1Exporter.h"
#include "Exporting/Keynote/CVKeynote1MasterSlide.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

using platform::Ref;

Ref<CVKeynote1ThemeFile> CVKeynote1ThemeFile::create(CVKeynoteThemeLocation *location, const QString &path)
{
    Ref<CVKeynote1ThemeFile> theme = platform::make<CVKeynote1ThemeFile>(location, path);
    if (!theme->_initialize())
        return nullptr;
    return theme;
}

CVKeynote1ThemeFile::CVKeynote1ThemeFile(CVKeynoteThemeLocation *location, const QString &path)
    : CVKeynoteThemeFile(location, path)
{
}

QString CVKeynote1ThemeFile::themeXMLFileName()
{
    return QStringLiteral("presentation.apxl");
}

QString CVKeynote1ThemeFile::themeRootElementName()
{
    return QStringLiteral("presentation");
}

QString CVKeynote1ThemeFile::themeOutputRootElementName()
{
    return QStringLiteral("presentation");
}

const VFXMLWhitespaceBehavior *CVKeynote1ThemeFile::themeLoadingWhitespaceBehavior()
{
    // Built on the first call and held by the static reference, so the returned pointer stays
    // valid between calls and callers must not release it.
    static const Ref<VFXMLWhitespaceBehavior> behavior = [] {
        Ref<VFXMLWhitespaceBehavior> made = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
        made->setBehaviorForElementName(VFXMLWhitespaceBehavior::Ignore, QStringLiteral("presentation"));
        return made;
    }();
    return behavior.get();
}

void CVKeynote1ThemeFile::loadMasterSlides(VFXMLElement *rootElement)
{
    // A null root and a missing list are treated alike: no master slide is added and nothing is
    // reported.
    VFXMLElement *masters = rootElement ? rootElement->firstChildAtPath(QStringLiteral("theme/master-slides")) : nullptr;
    if (!masters)
        return;
    // A master slide that can't be created is skipped, and the others still load in document
    // order.
    for (VFXMLElement *element : masters->childElementsNamed(QStringLiteral("master-slide")))
        if (Ref<CVKeynote1MasterSlide> master = CVKeynote1MasterSlide::create(element, this))
            addMasterSlide(master.get());
}

Ref<CVKeynoteExporter> CVKeynote1ThemeFile::createExporterWithOutline(CVOutline *outline)
{
    return platform::make<CVKeynote1Exporter>(outline, this);
}
