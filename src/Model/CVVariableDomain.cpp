/*
 * Keeps two separate hashes under the same kind of key, one for variables and one for current
 * values, so a change to one leaves the other alone. The domain holds a reference to each
 * registered variable, while its lookups hand out plain pointers that carry none.
 */
#include "Model/CVVariableDomain.h"

using platform::Ref;

void CVVariableDomain::registerVariable(CVVariable *variable)
{
    // The key is the identifier as it stands now; changing it on the variable later does not move
    // the entry.
    if (variable)
        m_variablesByIdentifier.insert(variable->identifier(), Ref<CVVariable>(variable));
}

Ref<CVVariable> CVVariableDomain::registerVariableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
    const QString &identifier, const QString &displayName, const QVariant &defaultValue,
    const QString &displayValueKeyPath, CVFormatter *formatter)
{
    Ref<CVVariable> variable = CVVariable::variableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
        identifier, displayName, defaultValue, displayValueKeyPath, formatter);
    registerVariable(variable.get());
    return variable;
}

Ref<CVVariable> CVVariableDomain::registerVariableWithIdentifierDisplayName(const QString &identifier,
                                                                           const QString &displayName)
{
    return registerVariableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(identifier, displayName,
                                                                                              QVariant(), QString(), nullptr);
}

void CVVariableDomain::deregisterVariable(CVVariable *variable)
{
    // The match is by identifier, not by pointer, so whichever variable is registered under it
    // goes.
    if (variable)
        deregisterVariableForIdentifier(variable->identifier());
}

void CVVariableDomain::deregisterVariableForIdentifier(const QString &identifier)
{
    m_variablesByIdentifier.remove(identifier);
}

QList<CVVariable *> CVVariableDomain::allVariables() const
{
    QList<CVVariable *> variables;
    variables.reserve(m_variablesByIdentifier.size());
    // QHash has no defined iteration order, so the list comes in no particular order.
    for (const Ref<CVVariable> &variable : m_variablesByIdentifier)
        variables.append(variable.get());
    return variables;
}

CVVariable *CVVariableDomain::variableForIdentifier(const QString &identifier) const
{
    // An unknown identifier gives a null reference and so a null pointer. A found pointer stays
    // good while the domain, or someone else, holds the variable.
    return m_variablesByIdentifier.value(identifier).get();
}

void CVVariableDomain::takeValueForIdentifier(const QVariant &value, const QString &identifier)
{
    // Invalid variants are kept out of the hash, so an invalid result from valueForIdentifier
    // means that nothing is stored.
    if (value.isValid())
        m_valuesByVariableIdentifier.insert(identifier, value);
    else
        m_valuesByVariableIdentifier.remove(identifier);
}
