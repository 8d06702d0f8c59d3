/*
 * Keeps the name and user info of each notification received from one sender, in order of arrival,
 * in two lists that share their indexes.
 */
#pragma once

#include "Platform/Foundation/NotificationCenter.h"

#include <QStringList>
#include <QVariantMap>

#include <vector>

// Records the notifications of one sender for the life of the recorder.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const void *sender, const QString &name = QString())
    {
        // The observer is registered under this object's address and the callback writes through
        // it, so a copy of the recorder would receive nothing.
        platform::NotificationCenter::defaultCenter().addObserver(this, name, sender, [this](const platform::Notification &n) {
            names.append(n.name);
            userInfos.push_back(n.userInfo);
        });
    }
    ~NotificationRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

    QStringList operations() const
    {
        // A notification without an "operation" entry adds an empty string, which keeps positions
        // in step with the names.
        QStringList ops;
        for (const auto &info : userInfos)
            ops.append(info.value(QStringLiteral("operation")).toString());
        return ops;
    }
    void clear()
    {
        names.clear();
        userInfos.clear();
    }

    QStringList names;
    std::vector<QVariantMap> userInfos;
};
