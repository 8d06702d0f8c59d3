/*
 * Turns a session's answers about each entity into one number per name: 0 none, 1 changed, 2 all.
 * The constructor does all the work and also tracks the lowest and highest number, so a caller can
 * tell by comparing them whether the entities agree. With no names the minimum stays 2 and the
 * maximum 0.
 */
#include "Sync/CVSyncQualifierSet.h"

#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncServicesInterface.h"

QString CVSyncQualifierSet::nameForQualifier(int qualifier)
{
    switch (qualifier) {
    case 1: return QStringLiteral("changed");
    case 2: return QStringLiteral("all");
    default: return QStringLiteral("none");
    }
}

CVSyncQualifierSet::CVSyncQualifierSet(bool pushing, ISyncSession *session, const QStringList &entityNames)
{
    for (const QString &name : entityNames) {
        int qualifier;
        // Being allowed to push comes first: an entity that may not push gets 0 and is never asked
        // about pushing all.
        if (pushing)
            qualifier = !session->shouldPushChangesForEntityName(name) ? 0
                        : session->shouldPushAllRecordsForEntityName(name) ? 2
                                                                            : 1;
        else
            qualifier = session->shouldReplaceAllRecordsOnClientForEntityName(name) ? 2
                        : session->shouldPullChangesForEntityName(name)             ? 1
                                                                                    : 0;
        _CVSyncInfo(QStringLiteral("%1 entity '%2' with mode '%3'")
                        .arg(pushing ? QStringLiteral("Pushing") : QStringLiteral("Pulling"), name, nameForQualifier(qualifier)));
        m_qualifierByEntityName.insert(name, qualifier);
        m_minimumQualifier = std::min(m_minimumQualifier, qualifier);
        m_maximumQualifier = std::max(m_maximumQualifier, qualifier);
    }
}
