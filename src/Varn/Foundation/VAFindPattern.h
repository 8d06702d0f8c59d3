#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What the user looks for: a literal string or a regular expression, with
// case and whole-word options and a direction. It finds itself in a range of
// a string and gives the replacement for the last match it found ($1 or \1
// name the expression's groups, $0 or \0 the whole match; \$ and \\ stand for
// themselves; a literal pattern's replacement is used as it stands).
//
// A pattern that can match nothing (such as "x*") still moves on: after an
// empty match, the next search does not answer an empty match at the start of
// its range again (at its end, searching backwards), so callers that search
// again from the end of the last match always finish.
class VAFindPattern : public platform::RefCounted {
public:
    VAFindPattern(const QString &string, bool ignoreCase, bool wholeWord, bool backwards);
    VAFindPattern(const QString &string, bool ignoreCase, bool wholeWord, bool backwards, bool regularExpression);

    const QString &string() const { return m_string; }
    bool ignoreCase() const { return m_ignoreCase; }
    bool wholeWord() const { return m_wholeWord; }
    bool backwards() const { return m_backwards; }
    void setBackwards(bool backwards) { m_backwards = backwards; }
    bool isRegularExpression() const { return m_regularExpression; }
    // An empty pattern or a regular expression that does not compile finds nothing.
    bool isValid() const;
    QString errorString() const;

    const QString &replacementString() const { return m_replacementString; }
    void setReplacementString(const QString &replacement) { m_replacementString = replacement; }

    // The first match in the range; backwards, the match that starts last
    // (as lastIndexOf finds it). Nothing past the range's end takes part, but
    // look-behind and whole-word tests see the text before it. The range is
    // clipped to the string.
    bool findInRangeOfStringFoundRange(platform::Range range, const QString &string, platform::Range *foundRange);
    bool findInStringFoundRange(const QString &string, platform::Range *foundRange);

    platform::Range lastFoundRange() const { return m_lastFoundRange; }
    // Starts afresh in another text: an empty match found in the last one
    // must not make the next search pass over an empty match at its start.
    void forgetLastFind()
    {
        m_lastFindWasEmpty = false;
        m_lastFoundRange = platform::Range::notFound();
        m_lastCaptures.clear();
    }
    QString replacementStringForLastFind() const;

private:
    bool acceptable(const QString &string, qsizetype start, qsizetype length) const;

    QString m_string;
    QString m_replacementString;
    QRegularExpression m_expression;
    bool m_ignoreCase = false;
    bool m_wholeWord = false;
    bool m_backwards = false;
    bool m_regularExpression = false;
    bool m_lastFindWasEmpty = false;
    platform::Range m_lastFoundRange = platform::Range::notFound();
    QStringList m_lastCaptures;
};
