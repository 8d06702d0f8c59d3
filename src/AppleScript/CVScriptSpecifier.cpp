/*
 * Turns a target text such as document[1]/row[2 thru 5] into a list of steps, writes steps back as
 * text, and decides whether an object passes a whose test. Parser reads the text from left to
 * right with one cursor and builds the Step and Test values; CVScriptSpecifier::parse wraps its
 * result. An empty step list stands for the application. Test::matches walks the tree the parser
 * built and reads properties through the class descriptions. The static step makers build the same
 * steps without any text.
 */
#include "AppleScript/CVScriptSpecifier.h"

#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptText.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>

namespace {

// A recursive descent parser. Its methods share the cursor m_pos and return false on failure,
// leaving the reason in m_error for run to report. The cursor is not reset, so one Parser serves
// one run.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    std::optional<QList<CVScriptSpecifier::Step>> run(QString *error)
    {
        QList<CVScriptSpecifier::Step> steps;
        skipSpaces();
        if (atEnd())
            return steps;
        // Holds when the word is the whole text. In application/document[1] it is read as an
        // ordinary key and becomes the first step.
        if (m_text.trimmed() == QLatin1String("application"))
            return steps;
        for (;;) {
            CVScriptSpecifier::Step step;
            // A slash must be followed by another step: "a/" fails here with "key expected" at
            // position 2.
            if (!parseStep(step))
                return fail(error);
            steps << step;
            // Checked after the append, so exactly MaximumSteps steps are accepted and one more
            // fails.
            if (steps.size() > CVScriptSpecifier::MaximumSteps) {
                m_error = QStringLiteral("too many steps");
                return fail(error);
            }
            skipSpaces();
            if (atEnd())
                return steps;
            if (!take(u'/')) {
                m_error = QStringLiteral("'/' expected");
                return fail(error);
            }
            skipSpaces();
        }
    }

private:
    // The position is the zero-based cursor at the time of failure, which can lie just past the
    // character at fault.
    std::optional<QList<CVScriptSpecifier::Step>> fail(QString *error) const
    {
        if (error)
            *error = QStringLiteral("Bad object specifier at %1: %2").arg(QString::number(m_pos), m_error);
        return std::nullopt;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives a null character at the end, which matches none of the characters the callers test
    // for, so they may peek without asking atEnd first.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipSpaces()
    {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }
    // ASCII letters and the underscore; an accented letter ends a word.
    static bool isKeyStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool isKeyChar(QChar c) { return isKeyStart(c) || (c >= u'0' && c <= u'9'); }

    // On failure the cursor has not moved and m_error is not set; the caller supplies the message.
    bool parseWord(QString &word)
    {
        if (!isKeyStart(peek()))
            return false;
        const qsizetype start = m_pos;
        while (!atEnd() && isKeyChar(peek()))
            ++m_pos;
        word = m_text.mid(start, m_pos - start);
        return true;
    }

    // Reads a quoted string in which a backslash may stand before a quote or another backslash and
    // nothing else: "a\"b" gives a"b. The output is written once the closing quote is found.
    bool parseString(QString &out)
    {
        if (!take(u'"')) {
            m_error = QStringLiteral("'\"' expected");
            return false;
        }
        QString result;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"') {
                out = result;
                return true;
            }
            if (c == u'\\') {
                // A backslash as the last character ends the loop as an unterminated string
                // instead of reading past the end.
                if (atEnd())
                    break;
                const QChar e = m_text.at(m_pos++);
                if (e != u'"' && e != u'\\') {
                    m_error = QStringLiteral("unknown escape");
                    return false;
                }
                result += e;
                continue;
            }
            result += c;
        }
        m_error = QStringLiteral("unterminated string");
        return false;
    }

    // Reads a signed index that is not zero: 3, +3 and -1 pass, 0 and -0 are refused.
    bool parseInteger(qint64 &value)
    {
        const qsizetype start = m_pos;
        if (peek() == u'-' || peek() == u'+')
            ++m_pos;
        // Marks the first position after the sign, so a lone "-" counts as no digits. Twelve
        // digits are the limit, which keeps the value well inside qint64.
        const qsizetype digits = m_pos;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_pos;
        if (m_pos == digits || m_pos - digits > 12) {
            m_error = QStringLiteral("bad index");
            return false;
        }
        bool ok = false;
        value = m_text.mid(start, m_pos - start).toLongLong(&ok);
        if (!ok || value == 0) {
            m_error = QStringLiteral("bad index");
            return false;
        }
        return true;
    }

    bool parseStep(CVScriptSpecifier::Step &step)
    {
        if (!parseWord(step.key)) {
            m_error = QStringLiteral("key expected");
            return false;
        }
        skipSpaces();
        // A key without a bracket is a complete step and keeps the form a new Step starts with.
        if (!take(u'['))
            return true;
        skipSpaces();
        if (!parseSelector(step, true))
            return false;
        skipSpaces();
        if (!take(u']')) {
            m_error = QStringLiteral("']' expected");
            return false;
        }
        return true;
    }

    // The word at the cursor if it is one of the keywords (the cursor moves past it), else nothing.
    QString takeKeyword(std::initializer_list<const char *> keywords)
    {
        // Reads the whole word before comparing, so "order" is not taken for "or". Case counts.
        // When nothing matches, the cursor goes back and the word can be read as something else.
        const qsizetype mark = m_pos;
        QString word;
        if (parseWord(word)) {
            for (const char *keyword : keywords) {
                if (word == QLatin1String(keyword))
                    return word;
            }
        }
        m_pos = mark;
        return QString();
    }

    // Tries the keyword forms first; takeKeyword has rewound the cursor if none fits, so
    // parsePlainSelector starts at the same place. relativeAllowed is false while the base of a
    // before or after is read.
    bool parseSelector(CVScriptSpecifier::Step &step, bool relativeAllowed)
    {
        using Form = CVScriptSpecifier::Form;
        const QString keyword = takeKeyword({"whose", "middle", "some", "before", "after"});
        if (keyword == QLatin1String("middle") || keyword == QLatin1String("some")) {
            step.form = keyword == QLatin1String("middle") ? Form::Middle : Form::Some;
            return true;
        }
        if (keyword == QLatin1String("whose")) {
            step.form = Form::Whose;
            CVScriptSpecifier::Test test;
            if (!parseOr(test, 0))
                return false;
            // The test, like the base below, sits in a vector of at most one element, which is
            // empty for the other forms.
            step.test.push_back(std::move(test));
            return true;
        }
        if (keyword == QLatin1String("before") || keyword == QLatin1String("after")) {
            if (!relativeAllowed) {
                m_error = QStringLiteral("a relative selector cannot be relative again");
                return false;
            }
            step.form = keyword == QLatin1String("before") ? Form::Before : Form::After;
            skipSpaces();
            // row[before 3] becomes a Before step whose base is row[3]: the base takes over the
            // key and gets its own selector. Passing false limits this to one level, so "before
            // after 3" is refused.
            CVScriptSpecifier::Step base;
            base.key = step.key;
            if (!parseSelector(base, false))
                return false;
            step.base.push_back(std::move(base));
            return true;
        }
        return parsePlainSelector(step);
    }

    // ---- whose tests

    bool parseOr(CVScriptSpecifier::Test &test, int depth)
    {
        // "or" binds loosest, then "and", then "not". Thus a = 1 or b = 2 and c = 3 is an Or of a
        // = 1 and an And of the other two.
        return parseJoined(test, depth, "or", CVScriptSpecifier::Test::Kind::Or,
                           [this](CVScriptSpecifier::Test &t, int d) { return parseAnd(t, d); });
    }
    bool parseAnd(CVScriptSpecifier::Test &test, int depth)
    {
        return parseJoined(test, depth, "and", CVScriptSpecifier::Test::Kind::And,
                           [this](CVScriptSpecifier::Test &t, int d) { return parseNot(t, d); });
    }
    // Reads one or more operands separated by the joiner. Each operand is parsed one level deeper
    // by the callback, which is how the next tighter operator comes in.
    template <class Operand>
    bool parseJoined(CVScriptSpecifier::Test &test, int depth, const char *joiner, CVScriptSpecifier::Test::Kind kind,
                     Operand operand)
    {
        // Bounds the recursion. Each pair of parentheses costs three levels: the outermost parseOr
        // runs at 0, parseAnd at 1, parseNot at 2, and a parenthesis there opens parseOr at 3.
        if (depth > CVScriptSpecifier::MaximumTestDepth) {
            m_error = QStringLiteral("test nested too deeply");
            return false;
        }
        CVScriptSpecifier::Test first;
        if (!operand(first, depth + 1))
            return false;
        std::vector<CVScriptSpecifier::Test> operands;
        operands.push_back(std::move(first));
        for (;;) {
            skipSpaces();
            // Any other word is left unread for the caller, which expects a joiner of its own, ')'
            // or ']'.
            if (takeKeyword({joiner}).isEmpty())
                break;
            // Tested before the next operand is read, so one list holds at most 256.
            if (operands.size() >= 256) {
                m_error = QStringLiteral("test too long");
                return false;
            }
            skipSpaces();
            CVScriptSpecifier::Test next;
            if (!operand(next, depth + 1))
                return false;
            operands.push_back(std::move(next));
        }
        // A single operand is passed up as it is, so a = 1 ends as a bare Comparison and not
        // inside an And and an Or. Longer chains become one flat node.
        if (operands.size() == 1) {
            test = std::move(operands.front());
            return true;
        }
        test = CVScriptSpecifier::Test();
        test.kind = kind;
        test.operands = std::move(operands);
        return true;
    }
    // "not" covers just the operand after it: not a = 1 and b = 2 means (not a = 1) and b = 2. The
    // depth check is repeated here because a run of "not" recurses without passing parseJoined.
    bool parseNot(CVScriptSpecifier::Test &test, int depth)
    {
        if (depth > CVScriptSpecifier::MaximumTestDepth) {
            m_error = QStringLiteral("test nested too deeply");
            return false;
        }
        skipSpaces();
        if (!takeKeyword({"not"}).isEmpty()) {
            skipSpaces();
            CVScriptSpecifier::Test inner;
            if (!parseNot(inner, depth + 1))
                return false;
            test = CVScriptSpecifier::Test();
            test.kind = CVScriptSpecifier::Test::Kind::Not;
            test.operands.push_back(std::move(inner));
            return true;
        }
        if (take(u'(')) {
            skipSpaces();
            // The inner test is written straight into the result; parentheses leave no node of
            // their own.
            if (!parseOr(test, depth + 1))
                return false;
            skipSpaces();
            if (!take(u')')) {
                m_error = QStringLiteral("')' expected");
                return false;
            }
            return true;
        }
        return parseComparison(test);
    }
    // Reads property, operator, value. Whatever the spelling, op ends as one of =, !=, <, <=, >,
    // >=, contains, begins or ends, the names Test::matches knows.
    bool parseComparison(CVScriptSpecifier::Test &test)
    {
        test = CVScriptSpecifier::Test();
        if (!parseWord(test.key)) {
            m_error = QStringLiteral("property expected");
            return false;
        }
        skipSpaces();
        // "<=" and ">=" must stand before "<" and ">", because the first prefix that fits wins;
        // otherwise the '=' would be left over for the value.
        static const struct {
            const char *text;
            const char *op;
        } symbols[] = {{"!=", "!="}, {"<=", "<="}, {">=", ">="}, {"=", "="}, {"<", "<"}, {">", ">"}};
        for (const auto &symbol : symbols) {
            const QLatin1String text(symbol.text);
            if (QStringView(m_text).mid(m_pos).startsWith(text)) {
                m_pos += text.size();
                test.op = QLatin1String(symbol.op);
                break;
            }
        }
        if (test.op.isEmpty()) {
            // "is" becomes =, "is not" becomes !=, and both "begins with" and "beginsWith" become
            // begins, the latter by dropping its last 4 characters.
            const QString word = takeKeyword({"is", "contains", "begins", "ends", "beginsWith", "endsWith"});
            skipSpaces();
            if (word == QLatin1String("is"))
                test.op = takeKeyword({"not"}).isEmpty() ? QStringLiteral("=") : QStringLiteral("!=");
            else if (word == QLatin1String("contains"))
                test.op = word;
            else if (word == QLatin1String("begins") || word == QLatin1String("ends")) {
                if (takeKeyword({"with"}).isEmpty()) {
                    m_error = QStringLiteral("'with' expected");
                    return false;
                }
                test.op = word;
            } else if (word == QLatin1String("beginsWith") || word == QLatin1String("endsWith"))
                test.op = word.chopped(4);
        }
        if (test.op.isEmpty()) {
            m_error = QStringLiteral("comparison expected");
            return false;
        }
        skipSpaces();
        // The type stored here, string, bool or double, later decides how compareValues compares.
        const QChar c = peek();
        if (c == u'"') {
            QString string;
            if (!parseString(string))
                return false;
            test.value = string;
            return true;
        }
        if (const QString word = takeKeyword({"true", "false"}); !word.isEmpty()) {
            test.value = word == QLatin1String("true");
            return true;
        }
        const qsizetype start = m_pos;
        if (peek() == u'-' || peek() == u'+')
            ++m_pos;
        while (!atEnd() && ((peek() >= u'0' && peek() <= u'9') || peek() == u'.'))
            ++m_pos;
        bool ok = false;
        const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok || m_pos - start > 32) {
            m_error = QStringLiteral("value expected");
            return false;
        }
        test.value = number;
        return true;
    }

    // The first character decides: a quote starts a name, a sign or digit an index or range,
    // anything else must be id or name. row["x"] and row[name "x"] give the same step.
    bool parsePlainSelector(CVScriptSpecifier::Step &step)
    {
        const QChar c = peek();
        if (c == u'"') {
            step.form = CVScriptSpecifier::Form::Name;
            if (!parseString(step.string))
                return false;
        } else if (c == u'-' || c == u'+' || (c >= u'0' && c <= u'9')) {
            step.form = CVScriptSpecifier::Form::Index;
            if (!parseInteger(step.index))
                return false;
            skipSpaces();
            QString word;
            // 2 thru 5 gives a Range with index 2 and lastIndex 5; the order of the two ends is
            // not checked here. For any other word the cursor goes back, so the error points at
            // the start of that word.
            const qsizetype mark = m_pos;
            if (parseWord(word)) {
                if (word != QLatin1String("thru")) {
                    m_pos = mark;
                    m_error = QStringLiteral("']' expected");
                    return false;
                }
                skipSpaces();
                step.form = CVScriptSpecifier::Form::Range;
                if (!parseInteger(step.lastIndex))
                    return false;
            }
        } else {
            QString word;
            if (!parseWord(word) || (word != QLatin1String("id") && word != QLatin1String("name"))) {
                m_error = QStringLiteral("index, id, name, whose, middle, some, before or after expected");
                return false;
            }
            step.form = word == QLatin1String("id") ? CVScriptSpecifier::Form::UniqueID : CVScriptSpecifier::Form::Name;
            skipSpaces();
            // The value after id or name must be quoted; id 5 fails.
            if (!parseString(step.string))
                return false;
        }
        return true;
    }

    // A reference, so the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

// A property of the object as a whose test sees it (texts as their
// characters); nothing when the object has no such property.
std::optional<QVariant> propertyValueForTest(const CVScriptObject &object, const QString &key)
{
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(object);
    const CVScriptClassDescription::Property *property = desc ? desc->property(key) : nullptr;
    // A property without a getter counts as missing.
    if (!property || !property->get)
        return std::nullopt;
    try {
        return CVScriptText::resolved(property->get(object));
    } catch (const platform::Exception &) {
        return std::nullopt; // a property this object cannot answer fails the test
    }
}

// The counterpart of parseString: escapes the two characters that it unescapes, so any text
// survives being written and read again.
QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

} // namespace

// The length is checked before any parsing. The error text is written on failure and left
// untouched on success.
std::optional<CVScriptSpecifier> CVScriptSpecifier::parse(const QString &text, QString *error)
{
    if (text.size() > MaximumLength) {
        if (error)
            *error = QStringLiteral("Object specifier too long");
        return std::nullopt;
    }
    Parser parser(text);
    auto steps = parser.run(error);
    if (!steps)
        return std::nullopt;
    return CVScriptSpecifier(*steps);
}

namespace {

// Writes what stands between the brackets. Names get the name keyword even if they were given as a
// bare string. A Before or After calls this again for its base.
QString selectorText(const CVScriptSpecifier::Step &step)
{
    using Form = CVScriptSpecifier::Form;
    switch (step.form) {
    case Form::Plain:
        return QString();
    case Form::Index:
        return QString::number(step.index);
    case Form::Range:
        return QStringLiteral("%1 thru %2").arg(QString::number(step.index), QString::number(step.lastIndex));
    case Form::UniqueID:
        return QStringLiteral("id %1").arg(quoted(step.string));
    case Form::Name:
        return QStringLiteral("name %1").arg(quoted(step.string));
    case Form::Whose:
        return QStringLiteral("whose %1").arg(step.test.empty() ? QString() : step.test.front().toString());
    case Form::Middle:
        return QStringLiteral("middle");
    case Form::Some:
        return QStringLiteral("some");
    case Form::Before:
    case Form::After:
        return QStringLiteral("%1 %2").arg(step.form == Form::Before ? QStringLiteral("before") : QStringLiteral("after"),
                                           step.base.empty() ? QString() : selectorText(step.base.front()));
    }
    return QString();
}

// Text as scripts compare it: case does not count.
int compareValues(const QVariant &have, const QVariant &want)
{
    // The type of the wanted value decides. Against a number or a bool both sides become doubles,
    // so the text "12" equals 12, true equals 1, and text that is no number counts as 0. Against a
    // string both compare as text, where "10" comes before "9".
    if (want.metaType() == QMetaType::fromType<double>() || want.metaType() == QMetaType::fromType<bool>()) {
        const double a = have.metaType() == QMetaType::fromType<QString>() ? have.toString().toDouble() : have.toDouble();
        const double b = want.toDouble();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    return QString::compare(have.toString(), want.toString(), Qt::CaseInsensitive);
}

} // namespace

QString CVScriptSpecifier::Test::toString() const
{
    switch (kind) {
    case Kind::Comparison: {
        QString value;
        if (this->value.metaType() == QMetaType::fromType<QString>())
            value = quoted(this->value.toString());
        else if (this->value.metaType() == QMetaType::fromType<bool>())
            value = this->value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else
            value = QString::number(this->value.toDouble(), 'g', 17);
        // Puts back the "with" that parseComparison requires after begins and ends.
        const QString words = op == QLatin1String("begins") || op == QLatin1String("ends") ? op + QStringLiteral(" with") : op;
        return QStringLiteral("%1 %2 %3").arg(key, words, value);
    }
    case Kind::Not:
        return QStringLiteral("not (%1)").arg(operands.empty() ? QString() : operands.front().toString());
    case Kind::And:
    case Kind::Or: {
        // Parentheses around each operand keep the grouping whatever the precedence: (a = 1) or
        // ((b = 2) and (c = 3)).
        QStringList parts;
        for (const Test &operand : operands)
            parts << QStringLiteral("(%1)").arg(operand.toString());
        return parts.join(kind == Kind::And ? QStringLiteral(" and ") : QStringLiteral(" or "));
    }
    }
    return QString();
}

// No steps give an empty string, which parse reads as the application again.
QString CVScriptSpecifier::toString() const
{
    QStringList parts;
    for (const Step &step : m_steps) {
        const QString selector = selectorText(step);
        parts << (step.form == Form::Plain ? step.key : QStringLiteral("%1[%2]").arg(step.key, selector));
    }
    return parts.join(u'/');
}

// Evaluates the tree recursively; And and Or stop at the first operand that settles the answer.
bool CVScriptSpecifier::Test::matches(const CVScriptObject &object) const
{
    switch (kind) {
    case Kind::And:
        return std::all_of(operands.begin(), operands.end(), [&](const Test &t) { return t.matches(object); });
    case Kind::Or:
        return std::any_of(operands.begin(), operands.end(), [&](const Test &t) { return t.matches(object); });
    case Kind::Not:
        return !operands.empty() && !operands.front().matches(object);
    case Kind::Comparison:
        break;
    }
    const std::optional<QVariant> have = propertyValueForTest(object, key);
    // A missing property fails every comparison, != included. So x != 1 is false for an object
    // without x, while not (x = 1) is true.
    if (!have)
        return false;
    // The three text operators turn both sides into strings, even for a number, and ignore case.
    if (op == QLatin1String("contains"))
        return have->toString().contains(value.toString(), Qt::CaseInsensitive);
    if (op == QLatin1String("begins"))
        return have->toString().startsWith(value.toString(), Qt::CaseInsensitive);
    if (op == QLatin1String("ends"))
        return have->toString().endsWith(value.toString(), Qt::CaseInsensitive);
    const int order = compareValues(*have, value);
    if (op == QLatin1String("="))
        return order == 0;
    if (op == QLatin1String("!="))
        return order != 0;
    if (op == QLatin1String("<"))
        return order < 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    if (op == QLatin1String(">"))
        return order > 0;
    // An operator that is none of the known ones matches nothing.
    return op == QLatin1String(">=") && order >= 0;
}

// Works on a copy, so this specifier stays as it is and can be extended again for each element.
CVScriptSpecifier CVScriptSpecifier::appending(const Step &step) const
{
    CVScriptSpecifier result(*this);
    result.m_steps << step;
    return result;
}

// Drops the last step: document[1]/row[2] gives document[1]. The application is its own container.
CVScriptSpecifier CVScriptSpecifier::container() const
{
    CVScriptSpecifier result(*this);
    if (!result.m_steps.isEmpty())
        result.m_steps.removeLast();
    return result;
}

// The index is stored as given; the refusal of 0 belongs to the parser. As in the makers below,
// the values follow the member order key, form, index, lastIndex, string, and test and base stay
// empty.
CVScriptSpecifier::Step CVScriptSpecifier::indexStep(const QString &key, qint64 oneBasedIndex)
{
    return Step{key, Form::Index, oneBasedIndex, 0, QString()};
}

CVScriptSpecifier::Step CVScriptSpecifier::rangeStep(const QString &key, qint64 first, qint64 last)
{
    return Step{key, Form::Range, first, last, QString()};
}

CVScriptSpecifier::Step CVScriptSpecifier::uniqueIDStep(const QString &key, const QString &identifier)
{
    return Step{key, Form::UniqueID, 0, 0, identifier};
}

CVScriptSpecifier::Step CVScriptSpecifier::nameStep(const QString &key, const QString &name)
{
    return Step{key, Form::Name, 0, 0, name};
}

CVScriptSpecifier::Step CVScriptSpecifier::plainStep(const QString &key)
{
    return Step{key, Form::Plain, 0, 0, QString()};
}

// Asks for the exact type held: a string that merely spells a specifier does not count.
bool CVScriptSpecifier::isSpecifier(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<CVScriptSpecifier>();
}
