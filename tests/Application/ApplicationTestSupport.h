#pragma once

#include "Application/CVDocumentController.h"
#include "Application/CVDocumentTypes.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace apptest {

// A document of plain bytes; content starting with "bad" does not read.
class BytesDocument : public platform::Document {
public:
    QByteArray bytes;
    bool loadDataRepresentation(const QByteArray &data, const QString &) override
    {
        // A refused load sets the error text and leaves the earlier bytes as they were.
        if (data.startsWith("bad")) {
            setLastError(QStringLiteral("The file is damaged."));
            return false;
        }
        bytes = data;
        return true;
    }
    QByteArray dataRepresentationOfType(const QString &) override { return bytes; }
    void makeWindowControllers() override { addWindowController(platform::make<platform::WindowController>().get()); }
};

// A fresh shared controller with our types, made by BytesDocument.
inline CVDocumentController *installController()
{
    auto *controller = new CVDocumentController;
    platform::DocumentController::setShared(controller);
    controller->registerDocumentTypes([] { return platform::make<BytesDocument>(); });
    return controller;
}

// Answers every alert with its default button and records the titles and messages.
struct AlertRecorder {
    QStringList titles;
    QStringList messages;
    QStringList windowTitles;
    // Read anew at each alert, so a test can change the reply between two alerts.
    int answer = platform::Alert::DefaultReturn;
    platform::Alert::Driver previous;
    AlertRecorder()
    {
        // The driver holds this object's address, so the recorder must stay where it was
        // constructed.
        previous = platform::Alert::setDriver([this](const platform::Alert &alert) -> std::optional<int> {
            titles << alert.title();
            messages << alert.message();
            windowTitles << alert.windowTitle();
            return answer;
        });
    }
    // Puts back the driver found at construction, so nested recorders must end in reverse order.
    ~AlertRecorder() { platform::Alert::setDriver(previous); }
};

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, because opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace apptest
