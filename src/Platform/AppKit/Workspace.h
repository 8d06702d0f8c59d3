#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Opening and showing files through the desktop. Our own document types open
// in this process (the application installs the opener); anything else goes
// to the user's preferred program (xdg). Revealing asks the file manager over
// D-Bus (org.freedesktop.FileManager1) to show the file selected, else opens
// its folder.
class Workspace {
public:
    static Workspace *sharedWorkspace();

    bool openFile(const QString &path);
    bool openURL(const QUrl &url);
    // An empty path opens the root folder itself.
    bool selectFileInFileViewerRootedAtPath(const QString &path, const QString &rootPath);

    // Seams: the application's opener answers false for types that are not
    // ours; tests replace the launcher and the file manager call.
    using FileOpener = std::function<bool(const QString &path)>;
    using Launcher = std::function<bool(const QUrl &url)>;
    using Revealer = std::function<bool(const QString &path)>;
    void setOwnFileOpener(FileOpener opener) { m_ownOpener = std::move(opener); }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }

    // The default reveal: ShowItems on the session bus; false when no file
    // manager answers.
    static bool showItemInFileManager(const QString &path);

    // While refused (a script command runs), nothing here starts another
    // program or hands it an item: openFile/openURL of anything that is not
    // our own document answer false, and so do the desktop's other openers
    // that ask refusesPrograms().
    bool refusesPrograms() const { return m_refusals > 0; }
    struct ProgramsRefused {
        ProgramsRefused() { ++sharedWorkspace()->m_refusals; }
        ~ProgramsRefused() { --sharedWorkspace()->m_refusals; }
        ProgramsRefused(const ProgramsRefused &) = delete;
        ProgramsRefused &operator=(const ProgramsRefused &) = delete;
    };

private:
    Workspace();
    bool launch(const QUrl &url);

    FileOpener m_ownOpener;
    Launcher m_launcher;
    Revealer m_revealer;
    int m_refusals = 0;
};

} // namespace platform
