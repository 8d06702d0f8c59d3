/*
 * Resolves an identifier to a variable, a value or finished text by walking the domains backwards
 * from the last added. The variable and the value are looked up independently and may come from
 * different domains: if the newer domain stores only the value 7 and the older one only the
 * variable, 7 is shown through the older domain's variable.
 */
#include "Model/CVVariableManager.h"

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::Ref;

void CVVariableManager::addVariableDomain(CVVariableDomain *domain)
{
    if (domain)
        m_variableDomains.append(Ref<CVVariableDomain>(domain));
}

void CVVariableManager::removeVariableDomain(CVVariableDomain *domain)
{
    // Every entry for the domain goes, since adding does not check for duplicates. Null matches
    // nothing because addVariableDomain refuses it.
    m_variableDomains.removeIf([domain](const Ref<CVVariableDomain> &d) { return d.get() == domain; });
}

QList<CVVariable *> CVVariableManager::allVariables() const
{
    QList<CVVariable *> variables;
    // A variable hidden by a newer domain is still listed, after the one that hides it.
    for (auto it = m_variableDomains.crbegin(); it != m_variableDomains.crend(); ++it)
        variables.append((*it)->allVariables());
    return variables;
}

QVariant CVVariableManager::valueForIdentifier(const QString &identifier) const
{
    for (auto it = m_variableDomains.crbegin(); it != m_variableDomains.crend(); ++it) {
        const QVariant value = (*it)->valueForIdentifier(identifier);
        // An invalid value means this domain stores none, so the search goes on to the older ones.
        if (value.isValid())
            return value;
    }
    return QVariant();
}

CVVariable *CVVariableManager::variableForIdentifier(const QString &identifier) const
{
    for (auto it = m_variableDomains.crbegin(); it != m_variableDomains.crend(); ++it) {
        if (CVVariable *variable = (*it)->variableForIdentifier(identifier))
            return variable;
    }
    return nullptr;
}

std::optional<AttributedString> CVVariableManager::attributedStringForVariableIdentifierAttributes(
    const QString &identifier, const AttributeDictionary *attributes) const
{
    const QVariant value = valueForIdentifier(identifier);
    // The value is passed on even when invalid, because the variable then falls back to its
    // default value.
    if (CVVariable *variable = variableForIdentifier(identifier))
        return variable->attributedStringForObjectAttributes(value, attributes);
    if (!value.isValid())
        return std::nullopt;
    // A value without a variable still shows as text, in the attributes asked for.
    if (std::optional<AttributedString> rich = CVVariable::attributedStringOfValue(value)) {
        if (attributes)
            return AttributedString(rich->string(), *attributes);
        return rich;
    }
    return AttributedString(CVVariable::descriptionOfValue(value), attributes ? *attributes : AttributeDictionary());
}
