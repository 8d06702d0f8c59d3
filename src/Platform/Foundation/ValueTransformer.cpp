/*
 * Keeps one table from names to transformers, which the setter fills and the lookup reads.
 */
#include "Platform/Foundation/ValueTransformer.h"

#include <QHash>

namespace platform {

namespace {
QHash<QString, std::shared_ptr<ValueTransformer>> &registry()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static auto &transformers = *new QHash<QString, std::shared_ptr<ValueTransformer>>;
    return transformers;
}
} // namespace

ValueTransformer::~ValueTransformer() = default;

void ValueTransformer::setValueTransformerForName(std::shared_ptr<ValueTransformer> transformer, const QString &name)
{
    if (transformer)
        registry().insert(name, std::move(transformer));
    else
        registry().remove(name);
}

// Null for an unknown name. The pointer is borrowed: replacing or removing the name drops the
// table's share, which may destroy the object, so look it up again instead of keeping it.
ValueTransformer *ValueTransformer::valueTransformerForName(const QString &name)
{
    const auto found = registry().constFind(name);
    return found == registry().constEnd() ? nullptr : found->get();
}

} // namespace platform
