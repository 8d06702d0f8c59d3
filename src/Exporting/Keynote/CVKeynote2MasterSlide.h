#pragma once

#include "Exporting/Keynote/CVKeynoteMasterSlide.h"

#include <QList>

class CVItem;
class CVKeynote2Bullet;
class CVKeynote2ThemeFile;
class VFXMLElement;

// A master slide of a Keynote 2 theme ("key:master-slide"): each slide of the
// export is a copy of it whose identifiers are numbered apart from the
// theme's, with its own background and proxy layers, bullets copied from the
// prototype headlines and a notes frame.
class CVKeynote2MasterSlide : public CVKeynoteMasterSlide {
public:
    // Null (logged) when the master slide has no "key:bullets".
    static platform::Ref<CVKeynote2MasterSlide> create(VFXMLElement *element, CVKeynote2ThemeFile *file);
    CVKeynote2MasterSlide(VFXMLElement *element, CVKeynote2ThemeFile *file);
    ~CVKeynote2MasterSlide() override;

    QImage previewImage() const override { return m_thumbnail; }
    QString displayName() const override { return m_localizedName; }
    // The master slide's name, not its "sfa:ID".
    QString identifier() const override { return m_name; }
    const QString &slideIdentifier() const { return m_identifier; }
    const QList<platform::Ref<CVKeynote2Bullet>> &prototypeBullets() const { return m_prototypeBullets; }

    platform::Ref<VFXMLElement> createSlideNumber(int number) const;
    // `counter` numbers the bullets of the whole presentation.
    void addBulletsForItemToSlideCounter(CVItem *item, VFXMLElement *slide, int *counter) const;
    void addNotesForItemToSlide(CVItem *item, VFXMLElement *slide) const;

    // Identifiers defined under the element get the suffix "-number", and
    // the references under it to them follow; other references stay.
    static void _remap(VFXMLElement *element, int number);
    // One copy of the layout's first paragraph per line of the text, each but
    // the last ending with a line break; the template paragraph goes.
    static void _setParagraphsOnLayout(VFXMLElement *layout, const QString &text);
    // Styles without a name and parent take their own ident as parent.
    static void _hookParentStyleIdents(VFXMLElement *element);

private:
    bool _initFromMasterSlideElement(CVKeynote2ThemeFile *file);
    void _addBulletsForItemAtLevelToElementCounter(CVItem *item, int level, VFXMLElement *bullets, int *counter) const;
    void _addBulletsForChildrenOfItemAtLevelToElementCounter(CVItem *item, int level, VFXMLElement *bullets,
                                                             int *counter) const;
    VFXMLElement *_bulletTemplateForLevel(int level) const;

    platform::Ref<VFXMLElement> m_element;
    QString m_themePath;
    QString m_identifier;
    QString m_name;
    QString m_localizedName;
    QList<platform::Ref<CVKeynote2Bullet>> m_prototypeBullets;
    QImage m_thumbnail;
};
