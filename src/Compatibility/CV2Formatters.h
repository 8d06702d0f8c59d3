#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/RefCounted.h"

#include <QVariant>

class CVFormatter;

// Formatters as the previous version's files hold them: a dictionary whose
// "Class" picks one of a fixed set of readers. The name is only ever compared
// with that set; no class is looked up by it.
struct CV2Formatter {
    platform::Ref<CVFormatter> formatter; // dates, numbers and durations
    bool isNull() const { return !formatter; }
};

// Nothing for a dictionary without "Class" or with a class of no reader (logged).
CV2Formatter cv2_formatterFromPropertyList(const QVariant &propertyList);

// A null variant for a formatter of no legacy form.
QVariant cv2_propertyListForFormatter(const CVFormatter *formatter);
