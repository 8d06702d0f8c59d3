#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>

class VSStyle;

// One attribute of one style, as scripting addresses it: reading answers the
// effective value, setting sets (or, with an invalid value, removes) the
// style's own value.
class VSStyleAttributeReference : public platform::RefCounted {
public:
    VSStyleAttributeReference(VSStyle *style, const QString &attributeKey);

    VSStyle *style() const { return m_style.get(); }
    const QString &attributeKey() const { return m_attributeKey; }
    QVariant value() const;
    void setValue(const QVariant &value);

private:
    ~VSStyleAttributeReference() override;
    platform::Ref<VSStyle> m_style;
    QString m_attributeKey;
};
