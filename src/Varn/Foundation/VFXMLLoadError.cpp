/*
 * Defines the shared exception name for XML that cannot be loaded.
 */
#include "Varn/Foundation/VFXMLLoadError.h"

const QString VFXMLLoadError = QStringLiteral("VFXMLLoadError");
