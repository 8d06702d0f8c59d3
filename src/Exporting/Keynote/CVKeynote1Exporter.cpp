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
    if (theme)
        m_resultWrapper = FileWrapper::createWithPath(theme->path());
}

CVKeynote1Exporter::~CVKeynote1Exporter() = default;

CVKeynote1ThemeFile *CVKeynote1Exporter::themeFile() const
{
    return static_cast<CVKeynote1ThemeFile *>(theme());
}

Ref<FileWrapper> CVKeynote1Exporter::exportToFileWrapper()
{
    bool success = false;
    try {
        success = _updatePresentation();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Keynote export failed: %1").arg(e.reason()));
        success = false;
    }
    m_resultElement = nullptr;
    return success ? m_resultWrapper : nullptr;
}

bool CVKeynote1Exporter::_updatePresentation()
{
    CVKeynote1ThemeFile *theme = themeFile();
    if (!theme || !m_resultWrapper || !m_resultWrapper->isDirectory() || !outline())
        return false;
    m_resultElement = theme->createOutputElement();
    if (!m_resultElement) {
        platform::log(QStringLiteral("Couldn't create output element from theme file %1.").arg(theme->path()));
        return false;
    }
    // The two masters come from the theme being written, so slides and theme always agree.
    m_titleOnlyMasterSlide = dynamic_cast<CVKeynote1MasterSlide *>(
        masterSlideForPreferenceInTheme(TitleOnlyMasterSlideKey, theme).get());
    m_titleAndBulletsMasterSlide = dynamic_cast<CVKeynote1MasterSlide *>(
        masterSlideForPreferenceInTheme(TitleAndBulletsMasterSlideKey, theme).get());
    if (!m_titleOnlyMasterSlide || !m_titleAndBulletsMasterSlide) {
        platform::log(QStringLiteral("Couldn't set up master slides."));
        return false;
    }
    _setupSlideTemplate();
    if (!m_slideTemplate) {
        platform::log(QStringLiteral("Couldn't set up slide template."));
        return false;
    }
    _updateMetaData();
    VFXMLElement *oldList = m_resultElement->firstChildNamed(QStringLiteral("slide-list"));
    if (!oldList) {
        platform::log(QStringLiteral("Couldn't find /presentation/slide-list in theme."));
        return false;
    }
    const qsizetype index = m_resultElement->indexOfChild(VFXMLNode(oldList));
    m_resultElement->removeChildAtIndex(index);
    Ref<VFXMLElement> slideList = platform::make<VFXMLElement>(QStringLiteral("slide-list"));
    m_resultElement->insertChildAtIndex(VFXMLNode(slideList), index);

    int number = 1;
    for (const Ref<CVItem> &row : outline()->rootItem()->children()) {
        CVKeynote1MasterSlide *master =
            row->hasChildren() ? m_titleAndBulletsMasterSlide.get() : m_titleOnlyMasterSlide.get();
        Ref<VFXMLElement> slide = master->createSlideNumberFromTemplate(number++, m_slideTemplate.get());
        master->addBulletsForItemToSlide(row.get(), slide.get());
        master->addNotesForItemToSlide(row.get(), slide.get());
        slideList->appendChild(VFXMLNode(slide));
    }
    return _replacePresentationInWrapper();
}

Ref<VFXMLElement> CVKeynote1Exporter::loadSlideTemplate()
{
    const QString path = platform::Bundle::pathForResourceOfType(QStringLiteral("Keynote1SlideTemplate"), QStringLiteral("xml"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("Couldn't load data for Keynote1SlideTemplate.xml from %1").arg(path));
        return nullptr;
    }
    Ref<VFXMLElement> root;
    try {
        const Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(file.readAll(), nullptr);
        root = document->rootElement();
    } catch (const platform::Exception &) {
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
    VFXMLElement *metadata = m_resultElement->firstChildNamed(QStringLiteral("metadata"));
    if (!metadata) {
        platform::log(QStringLiteral("Couldn't find /presentation/metadata"));
        return;
    }
    metadata->appendElementContainingString(QStringLiteral("exported-by"), QStringLiteral("Corvel"));
}

bool CVKeynote1Exporter::_replacePresentationInWrapper()
{
    const Ref<VFXMLDocument> document =
        platform::make<VFXMLDocument>(m_resultElement.get(), QUrl(), QString(),
                                      CVKeynote1ThemeFile::themeLoadingWhitespaceBehavior(), VFXMLDocument::UTF8StringEncoding);
    const QByteArray data = document->xmlData();
    if (data.isEmpty()) {
        platform::log(QStringLiteral("Couldn't create XML data from tree."));
        return false;
    }
    const QString name = CVKeynote1ThemeFile::themeXMLFileName();
    if (FileWrapper *old = m_resultWrapper->fileWrappers().value(name).get())
        m_resultWrapper->removeFileWrapper(old);
    Ref<FileWrapper> presentation = FileWrapper::createRegularFileWithContents(data);
    presentation->setPreferredFilename(name);
    m_resultWrapper->addFileWrapper(presentation.get());
    return true;
}
