#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"

#include <QString>
#include <QVariant>

#include <optional>

// Typed reads of values from the previous version's property lists. Those
// files were written both as XML and as old-style text, where every scalar is
// a string, so numbers and booleans are also taken from their text. A value of
// another type answers nothing and logs which key was skipped.
namespace cv2 {

void logSkipped(const QString &key, const QString &reason);

bool isDictionary(const QVariant &value);
bool isArray(const QVariant &value);

std::optional<QString> stringValue(const QVariant &value, const QString &key);
std::optional<qint64> integerValue(const QVariant &value, const QString &key);
std::optional<double> realValue(const QVariant &value, const QString &key);
std::optional<bool> boolValue(const QVariant &value, const QString &key);
std::optional<platform::PropertyListDictionary> dictionaryValue(const QVariant &value, const QString &key);
std::optional<QVariantList> arrayValue(const QVariant &value, const QString &key);

} // namespace cv2
