#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Script values as JSON, for the D-Bus interface and its client. Besides
// JSON's own values, objects of one shape stand for script types:
//   {"specifier": "orderedDocuments[1]/children[2]"}     an object specifier
//   {"location": "before|after|beginning|end", "of": "..."} a location
//   {"color": "#rrggbb"}, {"date": "2026-01-31T12:00:00"}
// any other object is a record. Decoding takes untrusted text: it bounds
// size and nesting and never runs anything.
class CVScriptValueCoding {
public:
    static constexpr int MaximumDepth = 32;
    static constexpr qsizetype MaximumLength = 1 << 20;

    // The named arguments of a command (a JSON object; empty text is none).
    static std::optional<QVariantMap> decodeArguments(const QByteArray &json, QString *error);
    static std::optional<QVariant> decodeValue(const QVariant &jsonValue, QString *error, int depth = 0);
    // A result as JSON text (objects by their specifiers).
    static QByteArray encodeResult(const QVariant &value);
    static QVariant encodeValue(const QVariant &value, int depth = 0);
};
