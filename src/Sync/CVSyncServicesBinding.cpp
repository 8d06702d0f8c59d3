/*
 * Defines the string constants used in change records and keeps one manager pointer for the whole
 * process, which starts null and changes only through the testing setter, since loading answers
 * false on both of its paths.
 */
#include "Sync/CVSyncServicesBinding.h"

#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncServicesInterface.h"

#include <QFileInfo>

const QString ISyncChangePropertyActionKey = QStringLiteral("action");
const QString ISyncChangePropertySet = QStringLiteral("set");
const QString ISyncChangePropertyClear = QStringLiteral("clear");
const QString ISyncChangePropertyNameKey = QStringLiteral("name");
const QString ISyncChangePropertyValueKey = QStringLiteral("value");
const QString ISyncRecordEntityNameKey = QStringLiteral("_entity");
const QString ISyncAvailabilityChangedNotification = QStringLiteral("ISyncAvailabilityChangedNotification");

namespace {

ISyncManager *&manager()
{
    // The getter and the setter share this one slot through the returned reference. It holds a
    // plain pointer and owns nothing, so whoever sets a manager must put null back before
    // destroying it.
    static ISyncManager *shared = nullptr;
    return shared;
}

} // namespace

bool CVSyncServicesBinding::_LoadSyncServices()
{
    // The old desktop's framework path: there is no such bundle on Linux.
    const QString path = QStringLiteral("/System/Library/Frameworks/SyncServices.framework");
    if (!QFileInfo(path).isDir()) {
        _CVSyncInfo(QStringLiteral("Unable to locate the system SyncServices bundle!"));
        return false;
    }
    _CVSyncError("Model/Sync/CVSyncServices", 86, QStringLiteral("Unable to load the system SyncServices bundle!"));
    return false;
}

ISyncManager *CVSyncServicesBinding::sharedManager()
{
    return manager();
}

void CVSyncServicesBinding::setSharedManagerForTesting(ISyncManager *shared)
{
    manager() = shared;
}
