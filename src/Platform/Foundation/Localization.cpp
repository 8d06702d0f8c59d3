/*
 * Looks texts up through QCoreApplication::translate with the table name as context; without a
 * translation the English comes back.
 */
#include "Platform/Foundation/Localization.h"

#include <QCoreApplication>

namespace platform {

QString tr(const char *englishText)
{
    return QCoreApplication::translate("Localizable", englishText);
}

QString trTable(const char *table, const char *englishText)
{
    return QCoreApplication::translate(table, englishText);
}

} // namespace platform
