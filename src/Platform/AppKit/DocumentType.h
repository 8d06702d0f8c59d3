#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class Document;

// One entry of the application's document-type table.
struct DocumentType {
    enum Role { EditorRole, ViewerRole, NoRole };

    QString name;          // the type name documents carry ("Corvel 3")
    QString displayName;   // what panels show; empty: the translated name
    QStringList extensions; // without dots; the first is the one written
    Role role = EditorRole;
    bool isNative = false;  // written by Save and Save As (not only exported)
    bool isPackage = false; // a folder that behaves as one file
    QString mimeType;
    std::function<Ref<Document>()> factory;
    // For a type that shares its extensions with others: whether the first
    // bytes of a file (up to 4 KiB) are of this type. Such a type wins over
    // the others of the extension when it recognises the file.
    std::function<bool(const QByteArray &head)> contentMatches;
};

} // namespace platform
