#pragma once

#include "AppleScript/CVScriptSpecifier.h"

#include <QMetaType>
#include <QString>

// A positional specifier: where a command puts objects. "beginning" and "end"
// take an element list ("orderedDocuments[1]/children"); "before" and
// "after" take one element ("orderedDocuments[1]/children[2]").
class CVScriptLocation {
public:
    enum class Position { Before, After, Beginning, End };

    CVScriptLocation() = default;
    CVScriptLocation(Position position, CVScriptSpecifier of) : m_position(position), m_of(std::move(of)) {}

    Position position() const { return m_position; }
    const CVScriptSpecifier &of() const { return m_of; }

    static bool positionFromString(const QString &text, Position *position);
    static QString stringFromPosition(Position position);
    QString toString() const;

    QVariant toVariant() const { return QVariant::fromValue(*this); }
    static bool isLocation(const QVariant &value);

private:
    Position m_position = Position::End;
    CVScriptSpecifier m_of;
};

Q_DECLARE_METATYPE(CVScriptLocation)
