/*
 * Trims, truncates and wraps text without shared state; lengths are counted in UTF-16 units.
 */
#include "Varn/Foundation/VFString.h"

#include <QStringList>

QString VFString::stringByRemovingSurroundingWhitespace(const QString &string)
{
    return string.trimmed();
}

QString VFString::horizontalEllipsisString()
{
    return QString(QChar(0x2026));
}

QString VFString::emdashString()
{
    return QString(QChar(0x2014));
}

QString VFString::stringByTruncatingToLengthWithEllipsis(const QString &string, int length)
{
    if (length < 0)
        length = 0;
    if (string.size() <= length)
        return string;
    if (length == 0)
        return QString();
    // One unit is reserved for the ellipsis: "abcdefgh" cut to 5 keeps "abcd" and adds it.
    qsizetype keep = length - 1;
    // A high surrogate at the cut would lose its low half, so it goes too and the result is one
    // unit shorter.
    if (keep > 0 && string.at(keep - 1).isHighSurrogate())
        --keep;
    return string.left(keep) + horizontalEllipsisString();
}

QString VFString::stringByWordWrapping(const QString &string, int columns)
{
    if (columns < 1)
        columns = 1;
    QString result;
    const QStringList paragraphs = string.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString line;
        // Skipping empty parts collapses runs of spaces and drops leading ones.
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > columns) {
                result += line + QLatin1Char('\n');
                line.clear();
            }
            if (!line.isEmpty())
                line += QLatin1Char(' ');
            line += word;
        }
        // Empty paragraphs get their line feed too, which keeps blank lines.
        result += line + QLatin1Char('\n');
    }
    return result;
}
