#pragma once

#include "Model/CVVariableDomain.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>

// Searches an ordered list of variable domains; the last added wins, for
// variables and for values separately.
class CVVariableManager : public platform::RefCounted {
public:
    CVVariableManager() { m_variableDomains.reserve(5); }

    void addVariableDomain(CVVariableDomain *domain);
    void removeVariableDomain(CVVariableDomain *domain);
    const QList<platform::Ref<CVVariableDomain>> &variableDomains() const { return m_variableDomains; }

    // The last-added domain's variables first.
    QList<CVVariable *> allVariables() const;
    QVariant valueForIdentifier(const QString &identifier) const;
    CVVariable *variableForIdentifier(const QString &identifier) const;
    // The value shown by its variable; a value without a variable shows as
    // itself; nullopt when neither exists.
    std::optional<platform::AttributedString> attributedStringForVariableIdentifierAttributes(
        const QString &identifier, const platform::AttributeDictionary *attributes) const;

private:
    QList<platform::Ref<CVVariableDomain>> m_variableDomains;
};
