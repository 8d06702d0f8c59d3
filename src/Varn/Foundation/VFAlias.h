#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QString>

// A record that finds a file again after it was renamed or moved within its
// file system: the path it had, plus the device and inode it lived on. Its
// data form is our own, versioned and bounded, so a record read from a
// document can never make the reader allocate or search without limit.
class VFAlias : public platform::RefCounted {
public:
    // Null for an empty or relative path. The file need not exist; then only
    // the path is kept.
    static platform::Ref<VFAlias> createWithPath(const QString &path);
    // Null when the data is not a record this class wrote.
    static platform::Ref<VFAlias> createWithData(const QByteArray &data);

    QByteArray data() const;
    // The path the record was made from.
    const QString &recordedPath() const { return m_path; }
    // The file's current path; empty when it cannot be found.
    QString path() const;
    // The same without asking the user anything. Linux mounts nothing on
    // request here, so missingVolume only says whether the file's volume is
    // absent (the recorded path's mount point is gone).
    QString pathAllowingUserInterfaceMissingVolume(bool allowUserInterface, bool *missingVolume) const;
    // The same, searching at most entriesLeft directory entries for a moved
    // file and taking those it read from it, so several records can share
    // one budget (a document's load). Zero left: no search, only the
    // recorded path.
    QString pathWithinSearchBudget(int &entriesLeft) const;
    // What one search may read; path() has this much each time.
    static constexpr int SearchBudget = 4000;

private:
    VFAlias() = default;
    QString _path(int &entriesLeft, bool *missingVolume) const;
    ~VFAlias() override;

    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0; // 0: unknown (the file did not exist)
};
