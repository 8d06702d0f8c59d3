#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace platform {
class AttributeDictionary;
}

// The character attributes in force while styled text is read element by
// element (Keynote notes): font family and size, traits, colour, kerning,
// baseline, ligatures, super- and subscript, link. Each element works on a
// copy of its parent's state.
class CVAttributeState : public platform::RefCounted {
public:
    // The platform's user font at 12 points, black.
    CVAttributeState();
    // From the attributes of a run of text (none: as above).
    explicit CVAttributeState(const platform::AttributeDictionary &attributes);
    static platform::Ref<CVAttributeState> createWithDefaultTextAttributes();
    ~CVAttributeState() override;

    platform::Ref<CVAttributeState> copy() const;

    const QString &fontFamily() const { return m_fontFamily; }
    // Kept only when a font of the family exists (else logged).
    void setFontFamily(const QString &family);
    // The family and the bold and italic traits of the font of that name.
    void setFontName(const QString &name);
    float pointSize() const { return m_pointSize; }
    void setPointSize(float size) { m_pointSize = size; }
    // Invalid when none.
    const QColor &textColor() const { return m_textColor; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    QString textColorString() const;
    void setTextColorString(const QString &string);
    // Null QVariants stand for "absent".
    const QVariant &kern() const { return m_kern; }
    void setKern(const QVariant &kern) { m_kern = kern; }
    int superOrSubscriptLevel() const { return m_superOrSubscriptLevel; }
    void setSuperOrSubscriptLevel(int level) { m_superOrSubscriptLevel = level; }
    void incrementLevel() { ++m_superOrSubscriptLevel; }
    void decrementLevel() { --m_superOrSubscriptLevel; }
    const QVariant &baselineOffset() const { return m_baselineOffset; }
    void setBaselineOffset(const QVariant &offset) { m_baselineOffset = offset; }
    const QVariant &ligatures() const { return m_ligatures; }
    void setLigatures(const QVariant &ligatures) { m_ligatures = ligatures; }
    // Null when none.
    const QString &link() const { return m_link; }
    void setLink(const QString &link) { m_link = link; }
    bool isBold() const { return m_isBold; }
    void setIsBold(bool flag) { m_isBold = flag; }
    bool isItalic() const { return m_isItalic; }
    void setIsItalic(bool flag) { m_isItalic = flag; }
    bool isUnderlined() const { return m_isUnderlined; }
    void setIsUnderlined(bool flag) { m_isUnderlined = flag; }
    bool isFixedPitch() const { return m_isFixedPitch; }
    void setIsFixedPitch(bool flag) { m_isFixedPitch = flag; }

    // The font of the family with the traits, at the point size.
    QFont font() const;
    // The attributes of text in this state (colour black when none).
    platform::AttributeDictionary textAttributes() const;

    bool areFontPropertiesEqual(const CVAttributeState *other) const;
    bool areHTMLFontPropertiesEqual(const CVAttributeState *other) const;

    QVariantMap debugDictionary() const;

private:
    QString m_fontFamily;
    float m_pointSize = 12;
    QColor m_textColor;
    QVariant m_kern;
    int m_superOrSubscriptLevel = 0;
    QVariant m_baselineOffset;
    QVariant m_ligatures;
    QString m_link;
    bool m_isBold : 1 = false;
    bool m_isItalic : 1 = false;
    bool m_isUnderlined : 1 = false;
    bool m_isFixedPitch : 1 = false;
};
