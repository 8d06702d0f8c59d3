/*
 * Turns one master slide element of a theme into the contents of exported slides. Creation reads
 * the names, the prototype bullets and the thumbnail; the slide methods are const and work on deep
 * copies, so one master can serve many slides. A slide is first made from the template and then
 * handed to the bullet and notes methods, which change it in place. Rows become a flat list of
 * bullets, parents before children, with the nesting kept only in each bullet's level attribute.
 */
#include "Exporting/Keynote/CVKeynote1MasterSlide.h"

#include "Exporting/Keynote/CVKeynote1Bullet.h"
#include "Exporting/Keynote/CVKeynote1ThemeFile.h"
#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Model/CVItem.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLString.h"


using platform::Ref;

Ref<VFXMLString> _CVKeynote1CreateString(const QString &string)
{
    return VFXMLString::createWithUnquotedString(string, VFXMLCharacterReferenceEntityMask,
                                                 QStringLiteral("<![CDATA[\n]]>"));
}

Ref<CVKeynote1MasterSlide> CVKeynote1MasterSlide::create(VFXMLElement *element, CVKeynote1ThemeFile *file)
{
    if (!element)
        return nullptr;
    Ref<CVKeynote1MasterSlide> master = platform::make<CVKeynote1MasterSlide>(element, file);
    if (!master->_initFromMasterSlideElement(file))
        return nullptr;
    return master;
}

CVKeynote1MasterSlide::CVKeynote1MasterSlide(VFXMLElement *element, CVKeynote1ThemeFile *)
    : m_element(element)
{
}

CVKeynote1MasterSlide::~CVKeynote1MasterSlide() = default;

bool CVKeynote1MasterSlide::_initFromMasterSlideElement(CVKeynote1ThemeFile *file)
{
    m_identifier = m_element->attributeNamed(QStringLiteral("id"));
    m_name = m_element->attributeNamed(QStringLiteral("name"));
    // The raw name doubles as lookup key and fallback, so a name without a localization, or a null
    // file, shows unchanged.
    m_localizedName = file ? file->masterSlideNameLocalizations().value(m_name, m_name) : m_name;

    VFXMLElement *prototypes = m_element->firstChildNamed(QStringLiteral("prototype-bullets"));
    // Only a missing container fails creation. An empty one passes, and the lack of prototypes
    // shows up later, when a bullet is requested.
    if (!prototypes) {
        platform::log(QStringLiteral("Couldn't find prototype-bullets for master slide with identifier %1").arg(m_identifier));
        return false;
    }
    for (VFXMLElement *bullet : prototypes->childElementsNamed(QStringLiteral("bullet")))
        m_prototypeBullets.append(platform::make<CVKeynote1Bullet>(bullet));

    VFXMLElement *thumbnail = m_element->firstChildAtPath(QStringLiteral("thumbnails/thumbnail"));
    const QString imagePath = thumbnail ? thumbnail->attributeNamed(QStringLiteral("file")) : QString();
    if (!imagePath.isEmpty() && file)
        m_thumbnail = file->masterSlideThumbnailForBundleItem(imagePath, m_name);
    return true;
}

// Prototypes are picked by position, and levels outside the list use the last one: with 5
// prototypes, level 7 gets the one at index 4. The element still belongs to the prototype, so
// callers must copy it before changing it.
VFXMLElement *CVKeynote1MasterSlide::_bulletTemplateForLevel(int level) const
{
    if (m_prototypeBullets.isEmpty())
        return nullptr;
    if (level >= 0 && level < m_prototypeBullets.size())
        return m_prototypeBullets.at(level)->element();
    return m_prototypeBullets.last()->element();
}

Ref<VFXMLElement> CVKeynote1MasterSlide::createSlideNumberFromTemplate(int number, VFXMLElement *slideTemplate) const
{
    // The copy leaves the template untouched for the next slide. The template must not be null.
    Ref<VFXMLElement> slide = slideTemplate->deepCopy();
    slide->setAttributeString(QStringLiteral("id"), QStringLiteral("slide-%1").arg(number));
    slide->setAttributeString(QStringLiteral("master-slide-id"), m_identifier);
    return slide;
}

void CVKeynote1MasterSlide::addBulletsForItemToSlide(CVItem *item, VFXMLElement *slide) const
{
    VFXMLElement *bullets = slide->firstChildNamed(QStringLiteral("bullets"));
    if (!bullets)
        return;
    // Clears the template's own bullets, and also makes a second call replace the earlier bullets
    // instead of adding to them.
    bullets->removeAllChildren();
    _addBulletsForItemAtLevelToElement(item, 0, bullets);
}

void CVKeynote1MasterSlide::_addBulletsForItemAtLevelToElement(CVItem *item, int level, VFXMLElement *bullets) const
{
    VFXMLElement *prototype = _bulletTemplateForLevel(level);
    if (!prototype) {
        platform::log(QStringLiteral("Couldn't get bullet template for level %1").arg(level));
        return;
    }
    // The prototype is shared by each row at this level, so all changes go to a copy.
    Ref<VFXMLElement> bullet = prototype->deepCopy();
    bullet->setAttributeString(QStringLiteral("marker-type"), QStringLiteral("inherited"));
    bullet->setAttributeInteger(QStringLiteral("level"), level);
    VFXMLElement *content = bullet->firstChildNamed(QStringLiteral("content"));
    if (!content) {
        platform::log(QStringLiteral("Couldn't find content element of bullet template"));
        // Returning here, as with a missing prototype, drops the row together with its whole
        // subtree, because the children are visited only at the end.
        return;
    }
    content->appendChild(VFXMLNode(_CVKeynote1CreateString(item->stringValueForOutlineColumn())));
    // Attached before the recursion so that a row precedes its descendants in the flat list.
    bullets->appendChild(VFXMLNode(bullet));
    _addBulletsForChildrenOfItemAtLevelToElement(item, level + 1, bullets);
}

void CVKeynote1MasterSlide::_addBulletsForChildrenOfItemAtLevelToElement(CVItem *item, int level,
                                                                         VFXMLElement *bullets) const
{
    for (const Ref<CVItem> &child : item->children())
        _addBulletsForItemAtLevelToElement(child.get(), level, bullets);
}

void CVKeynote1MasterSlide::addNotesForItemToSlide(CVItem *item, VFXMLElement *slide) const
{
    VFXMLElement *notes = slide->firstChildNamed(QStringLiteral("notes"));
    if (!notes) {
        platform::log(QStringLiteral("Couldn't find notes element in slide template."));
        return;
    }
    // The position is taken before the removal so that the replacement lands in the same place
    // among the slide's children.
    const qsizetype index = slide->indexOfChild(VFXMLNode(notes));
    slide->removeChildAtIndex(index);
    const QString combined = CVKeynoteExporter::combinedNotesForItem(item);
    // The old element is already gone, so a row without notes leaves a slide with no notes element
    // at all.
    if (combined.isEmpty())
        return;
    Ref<VFXMLElement> replacement = platform::make<VFXMLElement>(QStringLiteral("notes"));
    replacement->appendChild(VFXMLNode(_CVKeynote1CreateString(combined)));
    slide->insertChildAtIndex(VFXMLNode(replacement), index);
}
