#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

// A file written whole in place of the one at a path, for the small files we
// keep besides documents (learned words, settings lists, backup indexes): the
// old bytes stand until the new ones are all there, and a link at the path is
// written through, as with QSaveFile. Unlike QSaveFile it leaves nothing
// beside the file however the process ends: the new bytes have no name until
// they take the file's, and the one instant they need one (a link cannot
// replace a file), or a file system that refuses unnamed files, puts that
// name in a locked folder of ours, which the next write beside the file
// removes once its writer is gone.
class SaveFile {
public:
    explicit SaveFile(const QString &path);
    ~SaveFile(); // what was not committed goes
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    bool open();
    bool write(const QByteArray &data);
    bool commit();
    QString errorString() const { return m_error; }

    // The whole file at once; false with the reason in `error`.
    static bool writeFile(const QString &path, const QByteArray &data, QString *error = nullptr);

private:
    bool fail(const QString &what);
    void discard();

    QString m_path;
    QByteArray m_final;
    int m_fd = -1;
    QString m_folder; // where the file has a name before it takes the final one
    int m_lock = -1;
    bool m_failed = false;
    QString m_error;
};

// The files and folders of ours that a replacement puts beside the file it
// replaces, shared with the save road of documents.
namespace SaveBeside {

// Tests: act as on a file system without unnamed files.
extern bool refuseAnonymousFiles;

// Where the bytes for `path` go: through a link there, to what it points at.
QString finalPathFor(const QString &path);
// The mkdtemp pattern of a hidden scratch file or folder beside path, so that
// a rename onto path never crosses file systems.
QByteArray scratchPatternBeside(const QString &path);
// A hidden folder of ours beside target, locked while `*lock` stays open.
bool makeScratchFolder(const QString &target, QString *path, int *lock);
// Removes the scratch folders beside target that a killed writer left, and
// only those: one still in use by another process keeps its folder.
void removeDeadScratchBeside(const QString &target);
// A file without a name in target's folder, or -1 (errno set) where the file
// system refuses those. Its bytes reach a name with linkIntoPlace().
int openAnonymousBeside(const QString &target, mode_t mode = 0600);
QString procPathOf(int fd);
// Puts the unnamed file `fd` at `final` with one rename.
bool linkIntoPlace(int fd, const QByteArray &final);

} // namespace SaveBeside

} // namespace platform
