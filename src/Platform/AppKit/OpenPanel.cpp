/*
 * Keeps the file dialog's mode and name filter in step with what may be chosen, and checks the
 * selection again when it is accepted. Accepted selections, entered packages and a driver's
 * answers each have their own method, and their paths go through resolved() before they become the
 * panel's filenames.
 */
#include "Platform/AppKit/OpenPanel.h"

#include "Platform/AppKit/Beep.h"

#include <QFileInfo>

namespace platform {

OpenPanel::OpenPanel(QWidget *parent)
    : Panel(parent)
{
    setAcceptMode(QFileDialog::AcceptOpen);
    updateMode();
}

OpenPanel::~OpenPanel() = default;

void OpenPanel::setCanChooseFiles(bool flag)
{
    m_canChooseFiles = flag;
    updateMode();
}

void OpenPanel::setCanChooseDirectories(bool flag)
{
    m_canChooseDirectories = flag;
    updateMode();
}

void OpenPanel::setAllowsMultipleSelection(bool flag)
{
    m_allowsMultipleSelection = flag;
    updateMode();
}

void OpenPanel::setAllowedFileTypes(const QStringList &extensions)
{
    m_allowedFileTypes = extensions;
    if (extensions.isEmpty()) {
        setNameFilters({});
        return;
    }
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // Named as other programs' panels name theirs; a long list of patterns
    // would fill the pop-up past its width.
    setOption(QFileDialog::HideNameFilterDetails, true);
    // For "txt" and "md" the patterns read "*.txt *.md"; canChoosePath() checks the extensions
    // itself.
    setNameFilter(tr("Readable Documents (%1)").arg(patterns.join(QLatin1Char(' '))));
}

void OpenPanel::updateMode()
{
    // Directory mode serves folders alone. When files may be chosen too, the dialog stays in a
    // file mode and acceptedFilenames() deals with selected folders.
    if (!m_canChooseFiles && m_canChooseDirectories)
        setFileMode(QFileDialog::Directory);
    else
        setFileMode(m_allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

QString OpenPanel::resolved(const QString &path) const
{
    if (!m_resolvesAliases)
        return QFileInfo(path).absoluteFilePath();
    // Empty when the path does not exist, hence the fallback to the absolute path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

bool OpenPanel::canChoosePath(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // A package is a folder on disk but counts as a file, so its extension is checked; a plain
    // folder needs only m_canChooseDirectories.
    const bool asFile = info.isFile() || isPackagePath(path);
    if (!asFile)
        return m_canChooseDirectories;
    if (!m_canChooseFiles)
        return false;
    return m_allowedFileTypes.isEmpty() || m_allowedFileTypes.contains(info.suffix(), Qt::CaseInsensitive);
}

// All or nothing: one path that cannot be chosen gives nullopt, and accept() then leaves the panel
// open.
std::optional<QStringList> OpenPanel::acceptedFilenames()
{
    const QStringList selected = selectedFiles();
    if (selected.isEmpty()) {
        beep();
        return std::nullopt;
    }
    QStringList chosen;
    for (const QString &path : selected) {
        const QFileInfo info(path);
        if (info.isDir() && !isPackagePath(path) && !m_canChooseDirectories) {
            // A plain folder is entered.
            if (selected.size() == 1)
                setDirectory(info.absoluteFilePath());
            return std::nullopt;
        }
        if (!canChoosePath(path)) {
            beep();
            return std::nullopt;
        }
        chosen << resolved(path);
    }
    return chosen;
}

// Panel has gone back to the parent folder before this call, so the bare name is enough to select
// a package that cannot be chosen.
void OpenPanel::packageEntered(const QString &path)
{
    if (canChoosePath(path))
        finishWith({resolved(path)});
    else
        selectFile(QFileInfo(path).fileName());
}

bool OpenPanel::takeAnswer(const Answer &answer)
{
    QStringList chosen;
    for (const QString &path : answer.filenames)
        chosen << resolved(path);
    // Returning false makes answerFromDriver() report Cancel.
    if (chosen.isEmpty() || (chosen.size() > 1 && !m_allowsMultipleSelection))
        return false;
    return Panel::takeAnswer(Answer{answer.code, chosen, QString()});
}

} // namespace platform
