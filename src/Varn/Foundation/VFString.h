#pragma once

#include <QString>

// The string additions of the foundation kit that the system uses, as static
// members (they were class and instance methods added to the platform string).
class VFString {
public:
    // True for a null or empty string.
    static bool isEmptyString(const QString &string) { return string.isEmpty(); }

    // Without leading and trailing white space (Unicode white space and line
    // separators); the string itself when there is none to remove.
    static QString stringByRemovingSurroundingWhitespace(const QString &string);

    // U+2026 and U+2014.
    static QString horizontalEllipsisString();
    static QString emdashString();

    // At most `length` UTF-16 units: a longer string is cut (never inside a
    // surrogate pair) and ends with the ellipsis, counted in the length.
    static QString stringByTruncatingToLengthWithEllipsis(const QString &string, int length);

    // Breaks lines at spaces so that no line is longer than `columns` characters
    // where a space allows it; a word longer than a line stays whole. Existing
    // line feeds are kept; every line ends with a line feed.
    static QString stringByWordWrapping(const QString &string, int columns);

private:
    VFString() = delete;
};
