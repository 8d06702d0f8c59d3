/*
 * Keeps view factories in one process-wide table by name; registering a name again replaces its
 * factory.
 */
#include "Application/CVNibLoader.h"

#include <QHash>

namespace {
QHash<QString, CVNibLoader::Factory> &nibs()
{
    static QHash<QString, CVNibLoader::Factory> table;
    return table;
}
} // namespace

void CVNibLoader::registerNib(const QString &nibName, Factory factory)
{
    nibs().insert(nibName, std::move(factory));
}

void CVNibLoader::unregisterNib(const QString &nibName)
{
    nibs().remove(nibName);
}

QWidget *CVNibLoader::loadNibNamed(const QString &nibName)
{
    // A registered but empty factory also gives null, since calling an empty std::function would
    // throw.
    const auto it = nibs().constFind(nibName);
    return it == nibs().constEnd() || !*it ? nullptr : (*it)();
}
