#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

class CVScriptObject;

// An object specifier: a path of keys from the application down, each step a
// property or an element list with an optional selector. Its text form:
//
//   orderedDocuments[1]/children[2]/columnValueArray[id "c1"]/value
//   orderedDocuments[name "Plans.cv3"]/columns        (every column)
//   orderedDocuments[1]/children[1]/topic/words[2 thru 4]
//
// Indexes are 1-based as scripts count (negative ones count from the end);
// strings are double-quoted with \" and \\ escapes. The empty text is the
// application. The parser takes untrusted text: it bounds length and steps.
class CVScriptSpecifier {
public:
    enum class Form { Plain, Index, UniqueID, Name, Range };
    struct Step {
        QString key;
        Form form = Form::Plain;
        qint64 index = 0; // 1-based as written; negative from the end
        qint64 lastIndex = 0; // the range form's second index
        QString string;
        bool operator==(const Step &) const = default;
    };

    static constexpr int MaximumLength = 4096;
    static constexpr int MaximumSteps = 64;

    CVScriptSpecifier() = default;
    explicit CVScriptSpecifier(QList<Step> steps) : m_steps(std::move(steps)) {}

    // Nothing (with the reason) for text that is not a specifier.
    static std::optional<CVScriptSpecifier> parse(const QString &text, QString *error = nullptr);
    QString toString() const;

    const QList<Step> &steps() const { return m_steps; }
    bool isApplication() const { return m_steps.isEmpty(); }
    CVScriptSpecifier appending(const Step &step) const;
    // All steps but the last.
    CVScriptSpecifier container() const;
    const Step &lastStep() const { return m_steps.last(); }

    static Step indexStep(const QString &key, qint64 oneBasedIndex);
    static Step uniqueIDStep(const QString &key, const QString &identifier);
    static Step nameStep(const QString &key, const QString &name);
    static Step plainStep(const QString &key);
    static Step rangeStep(const QString &key, qint64 first, qint64 last);

    bool operator==(const CVScriptSpecifier &) const = default;

    QVariant toVariant() const { return QVariant::fromValue(*this); }
    static bool isSpecifier(const QVariant &value);

private:
    QList<Step> m_steps;
};

Q_DECLARE_METATYPE(CVScriptSpecifier)
