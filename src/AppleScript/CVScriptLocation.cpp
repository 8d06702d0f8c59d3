/*
 * Translates a location's position to and from its script word, and joins word and specifier into
 * the text that error messages show.
 */
#include "AppleScript/CVScriptLocation.h"

// The match is exact, case included, so "Before" is refused. On failure *position is left
// untouched, so callers must test the result.
bool CVScriptLocation::positionFromString(const QString &text, Position *position)
{
    static const struct {
        const char *name;
        Position position;
    } table[] = {{"before", Position::Before}, {"after", Position::After}, {"beginning", Position::Beginning},
                 {"end", Position::End}};
    for (const auto &entry : table) {
        if (text == QLatin1String(entry.name)) {
            *position = entry.position;
            return true;
        }
    }
    return false;
}

QString CVScriptLocation::stringFromPosition(Position position)
{
    switch (position) {
    case Position::Before:
        return QStringLiteral("before");
    case Position::After:
        return QStringLiteral("after");
    case Position::Beginning:
        return QStringLiteral("beginning");
    case Position::End:
        return QStringLiteral("end");
    }
    return QString();
}

QString CVScriptLocation::toString() const
{
    return QStringLiteral("%1 of %2").arg(stringFromPosition(m_position), m_of.toString());
}

bool CVScriptLocation::isLocation(const QVariant &value)
{
    // Compares the stored type without converting, so a bare specifier does not count as a
    // location.
    return value.metaType() == QMetaType::fromType<CVScriptLocation>();
}
