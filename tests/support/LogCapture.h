#pragma once

#include "Platform/Foundation/Log.h"

#include <QStringList>

// Collects what the code logs while it lives, then puts the previous handler back.
class LogCapture {
public:
    LogCapture() { m_previous = platform::setLogHandler([this](const QString &line) { lines.append(line); }); }
    ~LogCapture() { platform::setLogHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QString joined() const { return lines.join(u'\n'); }
    bool contains(const QString &part) const
    {
        for (const QString &line : lines)
            if (line.contains(part))
                return true;
        return false;
    }

    QStringList lines;

private:
    platform::LogHandler m_previous;
};
