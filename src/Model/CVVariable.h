#pragma once

#include "Model/CVFormatter.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QString>
#include <QVariant>

#include <optional>

// One named value that text can show through a variable attachment: its
// identifier, the name users see, the value shown when no domain holds one,
// and how a value is shown (a key path applied first, then a formatter).
//
// Values are variants: strings, numbers, QDateTime, CVObjectValue (a rich
// text shows its characters and attributes), maps and QObjects (reached by
// the key path).
class CVVariable : public platform::RefCounted {
public:
    static platform::Ref<CVVariable> variableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
        const QString &identifier, const QString &displayName, const QVariant &defaultValue = QVariant(),
        const QString &displayValueKeyPath = QString(), CVFormatter *formatter = nullptr);
    CVVariable(const QString &identifier, const QString &displayName, const QVariant &defaultValue = QVariant(),
               const QString &displayValueKeyPath = QString(), CVFormatter *formatter = nullptr);

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    const QVariant &defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant &value) { m_defaultValue = value; }
    const QString &displayValueKeyPath() const { return m_displayValueKeyPath; }
    void setDisplayValueKeyPath(const QString &keyPath) { m_displayValueKeyPath = keyPath; }
    CVFormatter *formatter() const { return m_formatter.get(); }
    void setFormatter(CVFormatter *formatter) { m_formatter = platform::Ref<CVFormatter>(formatter); }

    // The value (the default value when it is invalid) as text with the
    // attributes; nullopt when there is neither. Without attributes a rich
    // text value keeps its own.
    std::optional<platform::AttributedString> attributedStringForObjectAttributes(
        const QVariant &value, const platform::AttributeDictionary *attributes) const;

    // The few key paths values need: keys of maps, properties of QObjects, and
    // "string" / "length" of texts. Invalid when a step finds nothing.
    static QVariant valueForKeyPath(const QVariant &value, const QString &keyPath);
    // How a value reads as plain text (the "%@" of the value).
    static QString descriptionOfValue(const QVariant &value);
    // A rich text value's characters and attributes; nullopt for other values.
    static std::optional<platform::AttributedString> attributedStringOfValue(const QVariant &value);

private:
    QString m_identifier;
    QString m_displayName;
    QVariant m_defaultValue;
    QString m_displayValueKeyPath;
    platform::Ref<CVFormatter> m_formatter;
};
