#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class CVScriptObject;

// An object specifier: a path of keys from the application down, each step a
// property or an element list with an optional selector. Its text form:
//
//   orderedDocuments[1]/children[2]/columnValueArray[id "c1"]/value
//   orderedDocuments[name "Plans.cv3"]/columns        (every column)
//   orderedDocuments[1]/children[1]/topic/words[2 thru 4]
//   orderedDocuments[1]/descendents[whose topic contains "milk" and not state is "checked"]
//   orderedDocuments[1]/children[middle]            children[some]
//   orderedDocuments[1]/children[after whose topic is "Plans"]   (also before)
//
// Indexes are 1-based as scripts count (negative ones count from the end);
// strings are double-quoted with \" and \\ escapes. The empty text is the
// application. A whose test compares a property of each element with a
// string, a number, true or false: is (=), is not (!=), <, <=, >, >=,
// contains, begins with, ends with; tests join with and, or, not and
// parentheses (strings compare ignoring case, as scripts do). A relative
// step is the element just before or after the one its selector finds.
// The parser takes untrusted text: it bounds length, steps and nesting.
class CVScriptSpecifier {
public:
    enum class Form { Plain, Index, UniqueID, Name, Range, Whose, Middle, Some, Before, After };
    struct Test {
        enum class Kind { Comparison, And, Or, Not };
        Kind kind = Kind::Comparison;
        QString key;     // comparison: the property
        QString op;      // comparison: "=", "!=", "<", "<=", ">", ">=", "contains", "begins", "ends"
        QVariant value;  // comparison: a string, a number or a boolean
        std::vector<Test> operands; // and, or: two or more; not: one
        bool operator==(const Test &) const = default;
        // Whether the object passes.
        bool matches(const CVScriptObject &object) const;
        QString toString() const;
    };
    struct Step {
        QString key;
        Form form = Form::Plain;
        qint64 index = 0; // 1-based as written; negative from the end
        qint64 lastIndex = 0; // the range form's second index
        QString string;
        std::vector<Test> test; // the whose form's test (one)
        std::vector<Step> base; // before and after: the step of the element it is next to (one)
        bool operator==(const Step &) const = default;
    };

    static constexpr int MaximumLength = 4096;
    static constexpr int MaximumSteps = 64;
    static constexpr int MaximumTestDepth = 16;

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
