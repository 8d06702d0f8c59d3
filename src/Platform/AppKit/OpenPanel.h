#pragma once

#include "Platform/AppKit/Panel.h"

namespace platform {

// The open panel: files and/or folders, one or several, of the allowed
// extensions (none: any), links resolved to what they point at.
class OpenPanel : public Panel {
    Q_OBJECT
public:
    explicit OpenPanel(QWidget *parent = nullptr);
    ~OpenPanel() override;

    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool flag);
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool flag);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag);
    bool resolvesAliases() const { return m_resolvesAliases; }
    void setResolvesAliases(bool flag) { m_resolvesAliases = flag; }
    QStringList allowedFileTypes() const { return m_allowedFileTypes; }
    void setAllowedFileTypes(const QStringList &extensions);

    // Whether a path may be chosen with the current settings.
    bool canChoosePath(const QString &path) const;

protected:
    std::optional<QStringList> acceptedFilenames() override;
    void packageEntered(const QString &path) override;
    bool takeAnswer(const Answer &answer) override;

private:
    void updateMode();
    QString resolved(const QString &path) const;

    QStringList m_allowedFileTypes;
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_resolvesAliases = true;
};

} // namespace platform
