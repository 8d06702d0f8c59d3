/*
 * Makes complete slides by copying a master slide and renumbering the identifiers inside the copy.
 * Creation reads the names, prototype headlines and thumbnail once; afterwards the master element
 * serves as a pattern and is not changed. The slide must be created first, because the notes
 * derive their identifiers from the slide's and the bullets go into its copied container. Bullet
 * and note text both pass through the same paragraph splitter, and each copied piece passes
 * through the same renumbering, which keeps identifiers distinct while links inside a piece still
 * resolve.
 */
#include "Exporting/Keynote/CVKeynote2MasterSlide.h"

#include "Exporting/Keynote/CVKeynote2Bullet.h"
#include "Exporting/Keynote/CVKeynote2ThemeFile.h"
#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Model/CVItem.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QSet>

using platform::Ref;

namespace {

const QString ID = QStringLiteral("sfa:ID");
const QString IDREF = QStringLiteral("sfa:IDREF");

// Tests single characters only; the pair "\r\n" is joined by the caller.
bool isLineTerminator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0085) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// A layer without the nested type string is left as it is.
void setLayerType(VFXMLElement *layer, const QString &type)
{
    if (VFXMLElement *string = layer->firstChildAtPath(QStringLiteral("sf:type/sf:string")))
        string->setAttributeString(QStringLiteral("sfa:string"), type);
}

} // namespace

Ref<CVKeynote2MasterSlide> CVKeynote2MasterSlide::create(VFXMLElement *element, CVKeynote2ThemeFile *file)
{
    if (!element)
        return nullptr;
    Ref<CVKeynote2MasterSlide> master = platform::make<CVKeynote2MasterSlide>(element, file);
    if (!master->_initFromMasterSlideElement(file))
        return nullptr;
    return master;
}

// The theme path is kept only for the log message about missing layers.
CVKeynote2MasterSlide::CVKeynote2MasterSlide(VFXMLElement *element, CVKeynote2ThemeFile *file)
    : m_element(element), m_themePath(file ? file->path() : QString())
{
}

CVKeynote2MasterSlide::~CVKeynote2MasterSlide() = default;

bool CVKeynote2MasterSlide::_initFromMasterSlideElement(CVKeynote2ThemeFile *file)
{
    m_identifier = m_element->attributeNamed(ID);
    m_name = m_element->attributeNamed(QStringLiteral("key:name"));
    m_localizedName = file ? file->masterSlideNameLocalizations().value(m_name, m_name) : m_name;

    VFXMLElement *bullets = m_element->firstChildNamed(QStringLiteral("key:bullets"));
    // Only a missing container fails creation; one without headlines passes and leaves the
    // prototype list empty.
    if (!bullets) {
        platform::log(QStringLiteral("Couldn't find prototype-bullets for master slide with identifier %1").arg(m_identifier));
        return false;
    }
    for (VFXMLElement *headline : bullets->childElementsNamed(QStringLiteral("key:headline")))
        m_prototypeBullets.append(platform::make<CVKeynote2Bullet>(headline));

    VFXMLElement *data = m_element->firstChildAtPath(QStringLiteral("key:thumbnails/key:binary/sf:data"));
    const QString imagePath = data ? data->attributeNamed(QStringLiteral("sf:path")) : QString();
    if (!imagePath.isEmpty() && file)
        m_thumbnail = file->masterSlideThumbnailForBundleItem(imagePath, m_name);
    return true;
}

void CVKeynote2MasterSlide::_remap(VFXMLElement *element, int number)
{
    if (!element)
        return;
    // Identifiers are collected in a pass of their own because a reference may come before the
    // element it names. With number 3, "a" defined in here becomes "a-3" and so do references to
    // it, while a reference to "b" defined elsewhere stays "b". Suffixes pile up when a piece is
    // renumbered twice.
    QSet<QString> identifiers;
    element->applyFunctionRecursive([&identifiers](VFXMLElement *e) {
        if (e->hasAttributeNamed(ID))
            identifiers.insert(e->attributeNamed(ID));
    });
    if (identifiers.isEmpty())
        return;
    const QString suffix = QStringLiteral("-%1").arg(number);
    element->applyFunctionRecursive([&identifiers, &suffix](VFXMLElement *e) {
        if (e->hasAttributeNamed(ID)) {
            const QString value = e->attributeNamed(ID);
            if (identifiers.contains(value))
                e->setAttributeString(ID, value + suffix);
        }
        if (e->hasAttributeNamed(IDREF)) {
            const QString value = e->attributeNamed(IDREF);
            if (identifiers.contains(value))
                e->setAttributeString(IDREF, value + suffix);
        }
    });
}

void CVKeynote2MasterSlide::_setParagraphsOnLayout(VFXMLElement *layout, const QString &text)
{
    VFXMLElement *paragraphTemplate = layout->firstChildNamed(QStringLiteral("sf:p"));
    if (!paragraphTemplate) {
        platform::log(QStringLiteral("Couldn't find paragraph element of bullet template"));
        return;
    }
    // Holds the template paragraph so that it stays alive until the end of the method.
    const Ref<VFXMLElement> keep(paragraphTemplate);
    const qsizetype length = text.size();
    qsizetype position = 0;
    // Each pass handles one line: start to contentsEnd is its text, and end lies past its
    // terminator. For "a\nb" the first pass has contentsEnd 1 and end 2, and the second stops at
    // contentsEnd 3. Empty text gives one empty paragraph, and "a\n" gives "a" with a break
    // followed by an empty paragraph.
    for (;;) {
        qsizetype start = position, end = position, contentsEnd = position;
        if (position < length) {
            contentsEnd = position;
            while (contentsEnd < length && !isLineTerminator(text.at(contentsEnd)))
                ++contentsEnd;
            end = contentsEnd;
            if (end < length) {
                // "\r\n" is consumed as one terminator; otherwise it would produce an extra empty
                // paragraph.
                if (text.at(end) == QLatin1Char('\r') && end + 1 < length && text.at(end + 1) == QLatin1Char('\n'))
                    end += 2;
                else
                    end += 1;
            }
        }
        Ref<VFXMLElement> paragraph = paragraphTemplate->deepCopy();
        layout->appendChild(VFXMLNode(paragraph));
        if (contentsEnd > start)
            paragraph->appendString(text.mid(start, contentsEnd - start));
        // Reaching the end of the text without a terminator marks the last line, which gets no
        // break.
        if (contentsEnd == length)
            break;
        paragraph->appendElement(QStringLiteral("sf:br"));
        position = end;
    }
    // Removed only now, since each pass copies it.
    layout->removeChild(VFXMLNode(paragraphTemplate));
}

void CVKeynote2MasterSlide::_hookParentStyleIdents(VFXMLElement *element)
{
    if (!element)
        return;
    element->applyFunctionRecursive([](VFXMLElement *e) {
        if (!e->hasAttributeNamed(QStringLiteral("sf:name")) && e->hasAttributeNamed(QStringLiteral("sf:ident"))
            && !e->hasAttributeNamed(QStringLiteral("sf:parent-ident")))
            e->setAttributeString(QStringLiteral("sf:parent-ident"), e->attributeNamed(QStringLiteral("sf:ident")));
    });
}

Ref<VFXMLElement> CVKeynote2MasterSlide::createSlideNumber(int number) const
{
    Ref<VFXMLElement> slide = m_element->deepCopyWithName(QStringLiteral("key:slide"));
    // Read from the master, not from the copy, so the identifier has no number and the proxy below
    // refers to the theme's layer.
    VFXMLElement *masterLayer = m_element->firstChildAtPath(QStringLiteral("key:page/sf:layers/sf:layer"));
    const QString masterLayerID = masterLayer ? masterLayer->attributeNamed(ID) : QString();
    // Has to run before the master reference is added. That reference holds the copied root's own
    // former identifier, so a later renumbering would redirect it from the master to the slide
    // itself.
    _remap(slide.get(), number);
    slide->setAttributeInteger(QStringLiteral("key:depth"), 0);

    Ref<VFXMLElement> masterRef = platform::make<VFXMLElement>(QStringLiteral("key:master-ref"));
    masterRef->setAttributeString(IDREF, m_identifier);

    VFXMLElement *layers = slide->firstChildAtPath(QStringLiteral("key:page/sf:layers"));
    if (!layers) {
        platform::log(QStringLiteral("No layers found in master '%1' of theme '%2'").arg(m_identifier, m_themePath));
    } else {
        VFXMLElement *foreground = nullptr;
        const QList<VFXMLElement *> children = layers->childElements();
        // Walking backwards without stopping clears the guides of each layer and leaves the first
        // matching layer in document order as the foreground.
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            VFXMLElement *layer = children.at(i);
            if (layer->name() != QLatin1String("sf:layer"))
                continue;
            if (VFXMLElement *guides = layer->firstChildNamed(QStringLiteral("sf:guides")))
                guides->removeAllChildren();
            VFXMLElement *type = layer->firstChildAtPath(QStringLiteral("sf:type/sf:string"));
            if (type && type->attributeNamed(QStringLiteral("sfa:string")) == QLatin1String("BGMasterSlideLayer"))
                foreground = layer;
        }
        if (foreground) {
            Ref<VFXMLElement> background = foreground->deepCopy();
            // The foreground already carries the slide number, so this second suffix sets the two
            // apart: on slide 3, "x-3" gives "x-3-0" in the background.
            _remap(background.get(), 0);
            setLayerType(background.get(), QStringLiteral("BGSlideBackgroundLayer"));
            // The drawables stay in the foreground only, so they don't appear twice on the slide.
            if (VFXMLElement *drawables = background->firstChildNamed(QStringLiteral("sf:drawables")))
                drawables->removeAllChildren();
            layers->insertChildAtIndex(VFXMLNode(background), 0);
        }
        Ref<VFXMLElement> proxy = platform::make<VFXMLElement>(QStringLiteral("sf:proxy-master-layer"));
        proxy->setAttributeString(ID, QStringLiteral("BGProxyMasterLayerInfo-%1").arg(number));
        // Placed right after the background, which puts the background first, the proxy second and
        // the slide's own layers behind them. The minimum covers a layers element without
        // children, where the index must be 0.
        layers->insertChildAtIndex(VFXMLNode(proxy), qMin<qsizetype>(1, layers->childrenCount()));
        VFXMLElement *proxyType = proxy->appendElement(QStringLiteral("sf:type"));
        // Both strings are passed in one call, so a percent sequence within the layer identifier
        // is not taken for a placeholder.
        proxyType->setAttributeString(ID, QStringLiteral("%1-proxy-master-layer-ref-%2").arg(masterLayerID, QString::number(number)));
        proxyType->appendElement(QStringLiteral("sf:string"))
            ->setAttributeString(QStringLiteral("sfa:string"), QStringLiteral("BGMasterSlideLayer"));
        VFXMLElement *layerRef = proxy->appendElement(QStringLiteral("sf:layer-ref"));
        // Without an identifier the layer reference element remains, but has no target.
        if (!masterLayerID.isEmpty())
            layerRef->setAttributeString(IDREF, masterLayerID);
        if (foreground)
            setLayerType(foreground, QStringLiteral("BGSlideForegroundLayer"));
    }
    // Works on the slide's copy of the stylesheet. Renumbering does not touch "sf:ident", so the
    // parent ident set here equals the ident of the style in the master.
    _hookParentStyleIdents(slide->firstChildNamed(QStringLiteral("key:stylesheet")));
    slide->appendChild(VFXMLNode(masterRef));
    slide->appendElement(QStringLiteral("key:events"))->setAttributeString(ID, QStringLiteral("events-%1").arg(number));
    return slide;
}

// Goes by position in the list, not by the level stored with each prototype. Positions past the
// end use the last one, so level 6 with 5 prototypes gets index 4. Callers must copy the element
// before changing it.
VFXMLElement *CVKeynote2MasterSlide::_bulletTemplateForLevel(int level) const
{
    if (m_prototypeBullets.isEmpty())
        return nullptr;
    if (level >= 0 && level < m_prototypeBullets.size())
        return m_prototypeBullets.at(level)->element();
    return m_prototypeBullets.last()->element();
}

void CVKeynote2MasterSlide::addBulletsForItemToSlideCounter(CVItem *item, VFXMLElement *slide, int *counter) const
{
    VFXMLElement *bullets = slide->firstChildNamed(QStringLiteral("key:bullets"));
    if (!bullets)
        return;
    // Removes the copied prototype headlines; the new bullets are made from the master's originals
    // instead.
    bullets->removeAllChildren();
    _addBulletsForItemAtLevelToElementCounter(item, 0, bullets, counter);
}

void CVKeynote2MasterSlide::_addBulletsForItemAtLevelToElementCounter(CVItem *item, int level, VFXMLElement *bullets,
                                                                      int *counter) const
{
    VFXMLElement *prototype = _bulletTemplateForLevel(level);
    if (!prototype) {
        platform::log(QStringLiteral("Couldn't get bullet template for level %1").arg(level));
        return;
    }
    Ref<VFXMLElement> bullet = prototype->deepCopy();
    // Rows at the same level share a prototype and thus its identifiers, so each copy needs a
    // number of its own. The number is used up even if the bullet is dropped below, which leaves a
    // gap but no duplicate.
    _remap(bullet.get(), (*counter)++);
    bullet->setAttributeInteger(QStringLiteral("key:depth"), level);
    VFXMLElement *layout = bullet->firstChildAtPath(QStringLiteral("key:text/sf:text-storage/sf:text-body/sf:layout"));
    if (!layout) {
        platform::log(QStringLiteral("Couldn't find layout element of bullet template"));
        // The row's children are dropped with it, as they are visited only after the bullet is
        // attached.
        return;
    }
    _setParagraphsOnLayout(layout, item->stringValueForOutlineColumn());
    bullets->appendChild(VFXMLNode(bullet));
    // The same container is passed down, so descendants follow their parent as siblings and only
    // the depth attribute tells them apart.
    _addBulletsForChildrenOfItemAtLevelToElementCounter(item, level + 1, bullets, counter);
}

void CVKeynote2MasterSlide::_addBulletsForChildrenOfItemAtLevelToElementCounter(CVItem *item, int level,
                                                                               VFXMLElement *bullets, int *counter) const
{
    for (const Ref<CVItem> &child : item->children())
        _addBulletsForItemAtLevelToElementCounter(child.get(), level, bullets, counter);
}

void CVKeynote2MasterSlide::addNotesForItemToSlide(CVItem *item, VFXMLElement *slide) const
{
    if (VFXMLElement *old = slide->firstChildNamed(QStringLiteral("key:notes")))
        slide->removeChild(VFXMLNode(old));
    const QString combined = CVKeynoteExporter::combinedNotesForItem(item);
    // The slide's identifier already includes its number, so the frame and storage identifiers
    // built from it differ between slides: "m-2" gives "SFWPFrame-note-m-2".
    const QString slideID = slide->attributeNamed(ID);
    VFXMLElement *notes = slide->appendElement(QStringLiteral("key:notes"));
    notes->setAttributeString(ID, QStringLiteral("SFWPFrame-note-") + slideID);
    VFXMLElement *storage = notes->appendElement(QStringLiteral("sf:text-storage"));
    storage->setAttributeString(ID, QStringLiteral("SFWPFrame-note-text-") + slideID);
    storage->setAttributeString(QStringLiteral("sf:kind"), QStringLiteral("textbox"));
    storage->setAttributeString(QStringLiteral("sf:exclude-shapes"), QStringLiteral("true"));
    storage->setAttributeString(QStringLiteral("sf:exclude-tables"), QStringLiteral("true"));
    storage->setAttributeString(QStringLiteral("sf:exclude-attachments"), QStringLiteral("true"));
    // Without a stylesheet there is nothing to refer to: the reference is left out.
    if (VFXMLElement *stylesheet = slide->firstChildNamed(QStringLiteral("key:stylesheet"));
        stylesheet && stylesheet->hasAttributeNamed(ID))
        storage->appendElement(QStringLiteral("sf:stylesheet-ref"))->setAttributeString(IDREF, stylesheet->attributeNamed(ID));
    VFXMLElement *layout = storage->appendElement(QStringLiteral("sf:text-body"))->appendElement(QStringLiteral("sf:layout"));
    layout->setAttributeString(QStringLiteral("sf:style"), QStringLiteral("layout-style-default"));
    // A seed for the splitter, which copies the first paragraph it finds and gives up without one.
    // The frame is written for rows without notes too, and then holds one empty paragraph.
    layout->appendElement(QStringLiteral("sf:p"));
    _setParagraphsOnLayout(layout, combined);
}
