#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class ISyncSession;

// What a run's session asks of each entity in one direction: 0 none,
// 1 changed, 2 all (pushing: records wanted; pulling: records offered or
// to be replaced on the client).
class CVSyncQualifierSet {
public:
    CVSyncQualifierSet(bool pushing, ISyncSession *session, const QStringList &entityNames);

    int qualifierForEntityNamed(const QString &name) const { return m_qualifierByEntityName.value(name, 0); }
    int minimumQualifier() const { return m_minimumQualifier; }
    int maximumQualifier() const { return m_maximumQualifier; }

    static QString nameForQualifier(int qualifier); // "none", "changed", "all"

private:
    QHash<QString, int> m_qualifierByEntityName;
    int m_minimumQualifier = 2;
    int m_maximumQualifier = 0;
};
