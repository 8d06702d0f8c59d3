#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace platform {

// Turns one value into another for bindings; named transformers live in one
// registry for the whole process.
class ValueTransformer {
public:
    virtual ~ValueTransformer();
    virtual QVariant transformedValue(const QVariant &value) const = 0;

    // A null transformer removes the name.
    static void setValueTransformerForName(std::shared_ptr<ValueTransformer> transformer, const QString &name);
    static ValueTransformer *valueTransformerForName(const QString &name);
};

} // namespace platform
