/*
 * Compiles the search string, literal or not, into one regular expression and looks for it in a
 * range of a string. A search walks the candidates from left to right and drops those that fail
 * the whole-word test or repeat an empty match. Forwards it stops at the first one left; backwards
 * it goes on and keeps the last. The range, emptiness and captures it records steer the next
 * search and the replacement, so the replacement must be asked for before searching again.
 */
#include "VAFindPattern.h"

#include <QChar>

#include <algorithm>

using platform::Range;

namespace {

bool isWordCharacter(char32_t c)
{
    if (c == U'_')
        return true;
    const QChar::Category category = QChar::category(c);
    // Combining marks count as word characters, so a match that ends just before an accent is not
    // taken for a whole word.
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing
        || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

char32_t codePointAt(const QString &s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

char32_t codePointBefore(const QString &s, qsizetype i)
{
    const QChar c = s.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && s.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(i - 2), c);
    return c.unicode();
}

qsizetype nextPosition(const QString &s, qsizetype i)
{
    if (i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

} // namespace

VAFindPattern::VAFindPattern(const QString &string, bool ignoreCase, bool wholeWord, bool backwards)
    : VAFindPattern(string, ignoreCase, wholeWord, backwards, false)
{
}

VAFindPattern::VAFindPattern(const QString &string, bool ignoreCase, bool wholeWord, bool backwards,
                             bool regularExpression)
    : m_string(string), m_ignoreCase(ignoreCase), m_wholeWord(wholeWord), m_backwards(backwards),
      m_regularExpression(regularExpression)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (!regularExpression)
        options |= QRegularExpression::DontCaptureOption;
    // Escaping lets a literal share the search code: "a.b" becomes "a\.b" and no longer matches
    // "axb".
    m_expression = QRegularExpression(regularExpression ? string : QRegularExpression::escape(string), options);
}

bool VAFindPattern::isValid() const
{
    return !m_string.isEmpty() && m_expression.isValid();
}

QString VAFindPattern::errorString() const
{
    if (m_string.isEmpty())
        return QString();
    return m_expression.isValid() ? QString() : m_expression.errorString();
}

// Whole words: an edge of the match that is a word character must not have
// a word character beside it outside the match.
bool VAFindPattern::acceptable(const QString &string, qsizetype start, qsizetype length) const
{
    // An empty match has no edge characters, and at the end of the string codePointAt would read
    // past it.
    if (!m_wholeWord || length == 0)
        return true;
    const qsizetype end = start + length;
    // "cat" in "concat" is refused because "n" stands before its "c"; "(x)" in "a(x)b" passes, as
    // its edges are not word characters.
    if (isWordCharacter(codePointAt(string, start)) && start > 0 && isWordCharacter(codePointBefore(string, start)))
        return false;
    if (isWordCharacter(codePointBefore(string, end)) && end < string.size()
        && isWordCharacter(codePointAt(string, end)))
        return false;
    return true;
}

bool VAFindPattern::findInRangeOfStringFoundRange(Range range, const QString &string, Range *foundRange)
{
    // Read before the reset below. A search that fails still clears the last match, so no stale
    // captures remain.
    const bool skipEmptyAtEdge = m_lastFindWasEmpty;
    m_lastFindWasEmpty = false;
    m_lastFoundRange = Range::notFound();
    m_lastCaptures.clear();
    if (!isValid() || range.location < 0 || range.length < 0 || range.location > string.size())
        return false;
    const qsizetype begin = range.location;
    // Comparing with what is left of the string avoids overflow in location + length for a very
    // long range.
    const qsizetype end = range.length > string.size() - begin ? string.size() : begin + range.length;
    // The subject ends with the range, so nothing matches past it; it starts
    // with the string, so look-behind and word tests see what comes before.
    const QStringView subject = QStringView(string).left(end);
    const qsizetype emptyEdge = m_backwards ? end : begin;

    bool found = false;
    QRegularExpressionMatch best;
    qsizetype position = begin;
    while (position <= end) {
        QRegularExpressionMatch match = m_expression.match(subject, position);
        if (!match.hasMatch())
            break;
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        // With "x*" on "ab", a second search from 0 skips the empty match at 0 and answers the one
        // at 1.
        const bool skip = (length == 0 && skipEmptyAtEdge && start == emptyEdge) || !acceptable(string, start, length);
        if (!skip) {
            best = match;
            found = true;
            if (!m_backwards)
                break;
        }
        if (start >= end)
            break;
        // Steps from the match's start, not its end, so overlapping matches are seen: backwards,
        // "aa" in "aaa" is found at 0, then at 1, and 1 is answered. A surrogate pair is stepped
        // over whole.
        position = nextPosition(string, start);
    }
    if (!found)
        return false;
    m_lastFoundRange = Range(best.capturedStart(), best.capturedLength());
    m_lastFindWasEmpty = m_lastFoundRange.length == 0;
    if (m_regularExpression)
        m_lastCaptures = best.capturedTexts();
    if (foundRange)
        *foundRange = m_lastFoundRange;
    return true;
}

bool VAFindPattern::findInStringFoundRange(const QString &string, Range *foundRange)
{
    return findInRangeOfStringFoundRange(Range(0, string.size()), string, foundRange);
}

QString VAFindPattern::replacementStringForLastFind() const
{
    if (!m_regularExpression)
        return m_replacementString;
    const QString &r = m_replacementString;
    QString out;
    out.reserve(r.size());
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        // A "$" or "\" that ends the text has nothing to introduce and stands for itself.
        if ((c != u'$' && c != u'\\') || i + 1 == r.size()) {
            out += c;
            continue;
        }
        const QChar next = r.at(i + 1);
        if (c == u'\\' && (next == u'\\' || next == u'$')) {
            out += next;
            ++i;
            continue;
        }
        // isDigit also accepts digits of other scripts; the bound leaves ASCII ones.
        if (!next.isDigit() || next.unicode() > u'9') {
            out += c;
            continue;
        }
        // The longest run of digits that names a group of the expression.
        qsizetype digitsEnd = i + 1;
        // With one group, "$12" gives group 1 followed by "2"; with twelve it gives group 12.
        // Stopping once the value passes the group count also keeps it from overflowing.
        int group = -1;
        int value = 0;
        for (qsizetype j = i + 1; j < r.size() && r.at(j) >= u'0' && r.at(j) <= u'9'; ++j) {
            value = value * 10 + (r.at(j).unicode() - u'0');
            if (value > m_expression.captureCount())
                break;
            group = value;
            digitsEnd = j + 1;
        }
        if (group < 0) {
            out += c;
            continue;
        }
        // A group without an entry in the captures, as before any find, adds nothing.
        out += group < m_lastCaptures.size() ? m_lastCaptures.at(group) : QString();
        i = digitsEnd - 1;
    }
    return out;
}
