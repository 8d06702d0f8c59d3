#pragma once

class ISyncManager;

// Finds the platform's synchronisation service and binds its manager. The
// service does not exist here: the binding logs that it found none and
// fails, and the manager stays null. Nothing in the application calls it.
namespace CVSyncServicesBinding {
bool _LoadSyncServices();
// The bound manager; null until a binding succeeds (never here). Tests may
// set one to drive a run.
ISyncManager *sharedManager();
void setSharedManagerForTesting(ISyncManager *manager);
} // namespace CVSyncServicesBinding
