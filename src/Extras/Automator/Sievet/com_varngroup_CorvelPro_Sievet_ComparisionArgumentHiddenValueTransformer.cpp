/*
 * Decides whether an argument field is hidden from the number of the chosen comparison. load
 * registers one shared instance under registeredName, and transformedValue then answers for each
 * value without keeping any state.
 */
#include "Extras/Automator/Sievet/com_varngroup_CorvelPro_Sievet_ComparisionArgumentHiddenValueTransformer.h"

#include <memory>

using Transformer = com_varngroup_CorvelPro_Sievet_ComparisionArgumentHiddenValueTransformer;

QString Transformer::registeredName()
{
    return QStringLiteral("%1Sievet_ComparisionArgumentHiddenValueTransformer")
        .arg(QStringLiteral("com_varngroup_CorvelPro_"));
}

void Transformer::load()
{
    setValueTransformerForName(std::make_shared<Transformer>(), registeredName());
}

QVariant Transformer::transformedValue(const QVariant &value) const
{
    // Anything but a number (nothing at all included) hides the argument.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool: {
        // 6 and 7 answer true and 5 answers false. A negative number wraps to a huge unsigned one
        // and a Bool gives 0 or 1, so neither hides the field.
        const qulonglong number = value.toULongLong();
        return QVariant(number == 6 || number == 7);
    }
    default:
        return QVariant(true);
    }
}
