#pragma once

#include "Platform/Foundation/Range.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

// The old platform's text forms of sizes, points and ranges, as files hold
// them: "{612, 792}", "{0, 12.5}", "{3, 4}". Numbers as "%g" would print them.
QString CVStringFromSize(QSizeF size);
QString CVStringFromPoint(QPointF point);
QString CVStringFromRange(platform::Range range);
// Forgiving like the old readers: missing numbers read as 0.
QSizeF CVSizeFromString(const QString &string);
QPointF CVPointFromString(const QString &string);
platform::Range CVRangeFromString(const QString &string);
// "%g" of the number.
QString CVStringFromReal(double value);
