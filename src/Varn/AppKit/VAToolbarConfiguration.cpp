/*
 * Keeps one process-wide table of toolbar configurations, stored as copies under their names and
 * handed out by pointer.
 */
#include "Varn/AppKit/VAToolbarConfiguration.h"

#include <QHash>

namespace {
QHash<QString, VAToolbarConfiguration> &configurations()
{
    static QHash<QString, VAToolbarConfiguration> all;
    return all;
}
} // namespace

const VAToolbarItemDescription *VAToolbarConfiguration::itemWithIdentifier(const QString &identifier) const
{
    for (const VAToolbarItemDescription &item : items)
        if (item.identifier == identifier)
            return &item;
    return nullptr;
}

void VAToolbarConfiguration::registerConfiguration(const VAToolbarConfiguration &configuration)
{
    configurations().insert(configuration.name, configuration);
}

const VAToolbarConfiguration *VAToolbarConfiguration::configurationNamed(const QString &name)
{
    auto it = configurations().constFind(name);
    // The pointer aims into the hash, and a later registration may move or overwrite the entry, so
    // look it up again rather than keep it.
    return it == configurations().constEnd() ? nullptr : &it.value();
}
