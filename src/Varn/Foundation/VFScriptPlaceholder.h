#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariantMap>

// Stands for an object a script asked to make before it has a container:
// it keeps the class to make and the properties given with "make", and once
// the object is made and inserted, points at it.
class VFScriptPlaceholder : public platform::RefCounted {
public:
    explicit VFScriptPlaceholder(const QString &targetClass);
    ~VFScriptPlaceholder() override;

    const QString &targetClass() const { return m_targetClass; }
    const QVariantMap &scriptingProperties() const { return m_scriptingProperties; }
    void setScriptingProperties(const QVariantMap &properties) { m_scriptingProperties = properties; }
    platform::RefCounted *target() const { return m_target.get(); }
    void setTarget(platform::RefCounted *target) { m_target = target; }

private:
    QString m_targetClass;
    QVariantMap m_scriptingProperties;
    platform::Ref<platform::RefCounted> m_target;
};
