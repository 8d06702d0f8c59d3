#pragma once

#include "Exporting/Keynote/CVKeynoteMasterSlide.h"

#include <QList>

class CVItem;
class CVKeynote1Bullet;
class CVKeynote1ThemeFile;
class VFXMLElement;

// A master slide of a Keynote 1 theme ("theme/master-slides/master-slide"):
// it makes the slides of the export from the slide template, with one bullet
// per row copied from its prototype bullets.
class CVKeynote1MasterSlide : public CVKeynoteMasterSlide {
public:
    // Null (logged) when the element has no prototype bullets.
    static platform::Ref<CVKeynote1MasterSlide> create(VFXMLElement *element, CVKeynote1ThemeFile *file);
    CVKeynote1MasterSlide(VFXMLElement *element, CVKeynote1ThemeFile *file);
    ~CVKeynote1MasterSlide() override;

    QImage previewImage() const override { return m_thumbnail; }
    QString displayName() const override { return m_localizedName; }
    // The master slide's name, not its "id".
    QString identifier() const override { return m_name; }
    // Its "id", which slides refer to.
    const QString &slideIdentifier() const { return m_identifier; }
    const QList<platform::Ref<CVKeynote1Bullet>> &prototypeBullets() const { return m_prototypeBullets; }

    platform::Ref<VFXMLElement> createSlideNumberFromTemplate(int number, VFXMLElement *slideTemplate) const;
    void addBulletsForItemToSlide(CVItem *item, VFXMLElement *slide) const;
    void addNotesForItemToSlide(CVItem *item, VFXMLElement *slide) const;

private:
    bool _initFromMasterSlideElement(CVKeynote1ThemeFile *file);
    void _addBulletsForItemAtLevelToElement(CVItem *item, int level, VFXMLElement *bullets) const;
    void _addBulletsForChildrenOfItemAtLevelToElement(CVItem *item, int level, VFXMLElement *bullets) const;
    VFXMLElement *_bulletTemplateForLevel(int level) const;

    platform::Ref<VFXMLElement> m_element;
    QString m_identifier;
    QString m_name;
    QString m_localizedName;
    QList<platform::Ref<CVKeynote1Bullet>> m_prototypeBullets;
    QImage m_thumbnail;
};

// A text node for Keynote 1 XML: quoted, each newline as "<![CDATA[\n]]>".
class VFXMLString;
platform::Ref<VFXMLString> _CVKeynote1CreateString(const QString &string);
