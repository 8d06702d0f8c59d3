#pragma once

#include "Model/CVVariable.h"
#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QList>

// A set of variables with their current values. A value may be stored for an
// identifier without a variable, and a variable may have no value.
class CVVariableDomain : public platform::RefCounted {
public:
    // Replaces a variable of the same identifier.
    void registerVariable(CVVariable *variable);
    platform::Ref<CVVariable> registerVariableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
        const QString &identifier, const QString &displayName, const QVariant &defaultValue,
        const QString &displayValueKeyPath, CVFormatter *formatter);
    platform::Ref<CVVariable> registerVariableWithIdentifierDisplayName(const QString &identifier,
                                                                        const QString &displayName);
    // Values stay when their variable goes.
    void deregisterVariable(CVVariable *variable);
    void deregisterVariableForIdentifier(const QString &identifier);
    void deregisterAllVariables() { m_variablesByIdentifier.clear(); }

    QList<CVVariable *> allVariables() const;
    CVVariable *variableForIdentifier(const QString &identifier) const;

    // An invalid value removes the stored one.
    void takeValueForIdentifier(const QVariant &value, const QString &identifier);
    // The stored value (never the default value); invalid when none.
    QVariant valueForIdentifier(const QString &identifier) const { return m_valuesByVariableIdentifier.value(identifier); }

private:
    QHash<QString, platform::Ref<CVVariable>> m_variablesByIdentifier;
    QHash<QString, QVariant> m_valuesByVariableIdentifier;
};
