/*
 * Keeps the class name given at construction; nothing here makes the object.
 */
#include "Varn/Foundation/VFScriptPlaceholder.h"

VFScriptPlaceholder::VFScriptPlaceholder(const QString &targetClass) : m_targetClass(targetClass) {}

VFScriptPlaceholder::~VFScriptPlaceholder() = default;
