#include "AppleScript/CVScriptSpecifier.h"

namespace {

class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) {}

    std::optional<QList<CVScriptSpecifier::Step>> run(QString *error)
    {
        QList<CVScriptSpecifier::Step> steps;
        skipSpaces();
        if (atEnd())
            return steps;
        if (m_text.trimmed() == QLatin1String("application"))
            return steps;
        for (;;) {
            CVScriptSpecifier::Step step;
            if (!parseStep(step))
                return fail(error);
            steps << step;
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
    std::optional<QList<CVScriptSpecifier::Step>> fail(QString *error) const
    {
        if (error)
            *error = QStringLiteral("Bad object specifier at %1: %2").arg(QString::number(m_pos), m_error);
        return std::nullopt;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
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
    static bool isKeyStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool isKeyChar(QChar c) { return isKeyStart(c) || (c >= u'0' && c <= u'9'); }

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

    bool parseInteger(qint64 &value)
    {
        const qsizetype start = m_pos;
        if (peek() == u'-' || peek() == u'+')
            ++m_pos;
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
        if (!take(u'['))
            return true;
        skipSpaces();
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
                m_error = QStringLiteral("index, id or name expected");
                return false;
            }
            step.form = word == QLatin1String("id") ? CVScriptSpecifier::Form::UniqueID : CVScriptSpecifier::Form::Name;
            skipSpaces();
            if (!parseString(step.string))
                return false;
        }
        skipSpaces();
        if (!take(u']')) {
            m_error = QStringLiteral("']' expected");
            return false;
        }
        return true;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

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

QString CVScriptSpecifier::toString() const
{
    QStringList parts;
    for (const Step &step : m_steps) {
        switch (step.form) {
        case Form::Plain:
            parts << step.key;
            break;
        case Form::Index:
            parts << QStringLiteral("%1[%2]").arg(step.key, QString::number(step.index));
            break;
        case Form::Range:
            parts << QStringLiteral("%1[%2 thru %3]").arg(step.key, QString::number(step.index), QString::number(step.lastIndex));
            break;
        case Form::UniqueID:
            parts << QStringLiteral("%1[id %2]").arg(step.key, quoted(step.string));
            break;
        case Form::Name:
            parts << QStringLiteral("%1[name %2]").arg(step.key, quoted(step.string));
            break;
        }
    }
    return parts.join(u'/');
}

CVScriptSpecifier CVScriptSpecifier::appending(const Step &step) const
{
    CVScriptSpecifier result(*this);
    result.m_steps << step;
    return result;
}

CVScriptSpecifier CVScriptSpecifier::container() const
{
    CVScriptSpecifier result(*this);
    if (!result.m_steps.isEmpty())
        result.m_steps.removeLast();
    return result;
}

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

bool CVScriptSpecifier::isSpecifier(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<CVScriptSpecifier>();
}
