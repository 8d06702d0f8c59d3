#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace platform {
class AppleEventDescriptor;
}

// The document-exporting action: asks Corvel once per process for the types it
// can write, for the action's interface to offer as export formats.
class com_varngroup_CorvelPro_Carrack {
public:
    // The sorted type descriptions (maps of "documentType", "displayName",
    // "fileExtensions"), or a null QVariant when the query failed.
    QVariant typeDescriptions();

    // Starting the application by name; the answer is not looked at.
    using Launcher = std::function<void(const QString &applicationName)>;
    static Launcher setLauncher(Launcher launcher);
    // Forgets the cached list (tests).
    static void resetCache();
};

QString appName();
// A property-list value for the descriptor, or a null QVariant when it has none.
QVariant _createPropertyListFromAE(const platform::AppleEventDescriptor &descriptor);
bool _compareByDisplayName(const QVariant &a, const QVariant &b);
