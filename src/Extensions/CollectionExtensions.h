#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {
class AttributedString;
}

// The system's additions to collections and values: sizes of nested arrays
// and the emptiness test the model asks of every cell value.
namespace ext {

// The largest count among the arrays (0 for none); elements that are not
// arrays count as 0.
qsizetype maximumCountOfArrays(const QVariantList &arrays);
qsizetype maximumCountOfArrays(const QList<QStringList> &arrays);

// Null values are empty; strings, data, arrays, dictionaries and sets when
// they hold nothing; attributed strings when they have no characters (their
// attributes do not count); anything else (numbers, dates, ...) never.
bool isEmpty(const QVariant &value);
bool isEmpty(const QString &string);
bool isEmpty(const QByteArray &data);
bool isEmpty(const platform::AttributedString &string);

} // namespace ext
