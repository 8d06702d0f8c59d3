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
    if (theme)
        m_resultWrapper = FileWrapper::createWithPath(theme->path());
}

CVKeynote2Exporter::~CVKeynote2Exporter() = default;

CVKeynote2ThemeFile *CVKeynote2Exporter::themeFile() const
{
    return static_cast<CVKeynote2ThemeFile *>(theme());
}

const VFXMLWhitespaceBehavior *CVKeynote2Exporter::savingWhitespaceBehavior()
{
    static const Ref<VFXMLWhitespaceBehavior> behavior = [] {
        Ref<VFXMLWhitespaceBehavior> made = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Preserve);
        made->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("key:presentation"));
        return made;
    }();
    return behavior.get();
}

Ref<FileWrapper> CVKeynote2Exporter::exportToFileWrapper()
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

bool CVKeynote2Exporter::_updatePresentation()
{
    CVKeynote2ThemeFile *theme = themeFile();
    if (!theme || !m_resultWrapper || !m_resultWrapper->isDirectory() || !outline())
        return false;
    m_resultElement = theme->createOutputElement();
    if (!m_resultElement) {
        platform::log(QStringLiteral("Couldn't create output element from theme file %1.").arg(theme->path()));
        return false;
    }
    m_resultElement->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("BGShow-0"));
    m_resultElement->setAttributeString(QStringLiteral("key:play-mode"), QStringLiteral("interactive"));
    m_resultElement->setAttributeInteger(QStringLiteral("key:kiosk-slide-delay"), 5);
    m_resultElement->setAttributeInteger(QStringLiteral("key:kiosk-build-delay"), 2);
    m_resultElement->setAttributeString(QStringLiteral("key:mode"), QStringLiteral("once"));
    m_resultElement->setAttributeString(QStringLiteral("key:version"), QStringLiteral("2004102100"));

    // The two masters come from the theme being written, so slides and theme always agree.
    m_titleOnlyMasterSlide = dynamic_cast<CVKeynote2MasterSlide *>(
        masterSlideForPreferenceInTheme(TitleOnlyMasterSlideKey, theme).get());
    m_titleAndBulletsMasterSlide = dynamic_cast<CVKeynote2MasterSlide *>(
        masterSlideForPreferenceInTheme(TitleAndBulletsMasterSlideKey, theme).get());
    if (!m_titleOnlyMasterSlide || !m_titleAndBulletsMasterSlide) {
        platform::log(QStringLiteral("Couldn't set up master slides."));
        return false;
    }
    _updateMetaData();
    if (VFXMLElement *size = m_resultElement->firstChildAtPath(QStringLiteral("key:theme-list/key:theme/key:size")))
        m_resultElement->appendChild(VFXMLNode(size->deepCopy()));
    while (VFXMLElement *old = m_resultElement->firstChildNamed(QStringLiteral("key:slide-list")))
        m_resultElement->removeChild(VFXMLNode(old));
    VFXMLElement *slideList = m_resultElement->appendElement(QStringLiteral("key:slide-list"));
    slideList->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("wonga"));
    m_resultElement->appendElement(QStringLiteral("key:ui-state"));

    int counter = 0;
    int number = 1;
    for (const Ref<CVItem> &row : outline()->rootItem()->children()) {
        CVKeynote2MasterSlide *master =
            row->hasChildren() ? m_titleAndBulletsMasterSlide.get() : m_titleOnlyMasterSlide.get();
        Ref<VFXMLElement> slide = master->createSlideNumber(number++);
        master->addBulletsForItemToSlideCounter(row.get(), slide.get(), &counter);
        master->addNotesForItemToSlide(row.get(), slide.get());
        slideList->appendChild(VFXMLNode(slide));
    }
    return _replacePresentationInWrapper();
}

qsizetype CVKeynote2Exporter::_updateMetaData()
{
    while (VFXMLElement *old = m_resultElement->firstChildNamed(QStringLiteral("key:metadata")))
        m_resultElement->removeChild(VFXMLNode(old));
    m_resultElement->appendElement(QStringLiteral("key:metadata"))
        ->appendElement(QStringLiteral("key:exported-by"))
        ->appendElement(QStringLiteral("sf:string"))
        ->setAttributeString(QStringLiteral("sfa:string"), QStringLiteral("Corvel"));
    return m_resultElement->childrenCount();
}

bool CVKeynote2Exporter::_replacePresentationInWrapper()
{
    const Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(
        m_resultElement.get(), QUrl(), QString(), savingWhitespaceBehavior(), VFXMLDocument::UTF8StringEncoding);
    const QByteArray data = document->xmlData();
    if (data.isEmpty()) {
        platform::log(QStringLiteral("Couldn't create XML data from tree."));
        return false;
    }
    const QString name = CVKeynote2ThemeFile::themeXMLFileName();
    if (FileWrapper *old = m_resultWrapper->fileWrappers().value(name).get())
        m_resultWrapper->removeFileWrapper(old);
    Ref<FileWrapper> presentation =
        FileWrapper::createRegularFileWithContents(platform::compressedDataWithGzipHeaderCompressionLevel(data, true, -1));
    presentation->setPreferredFilename(name);
    m_resultWrapper->addFileWrapper(presentation.get());
    return true;
}
