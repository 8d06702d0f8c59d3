#include "Platform/AppKit/Panel.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace platform {

namespace {

QStringList &packageExtensionList()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QStringList &list = *new QStringList;
    return list;
}

Panel::Driver &driver()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Panel::Driver &d = *new Panel::Driver;
    return d;
}

// Packages look like the files they stand for.
class PackageIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir() && packageExtensionList().contains(info.suffix(), Qt::CaseInsensitive))
            return QFileIconProvider::icon(QFileIconProvider::File);
        return QFileIconProvider::icon(info);
    }
    using QFileIconProvider::icon;
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir() && packageExtensionList().contains(info.suffix(), Qt::CaseInsensitive))
            return QCoreApplication::translate("Panel", "Document");
        return QFileIconProvider::type(info);
    }
};

// One for the process: a dialog's model keeps using its provider until the
// model itself is gone, after the dialog.
PackageIconProvider *packageIconProvider()
{
    static auto *provider = new PackageIconProvider;
    return provider;
}

} // namespace

Panel::Panel(QWidget *parent)
    : QFileDialog(parent)
{
    // Qt's widget dialog everywhere, so packages behave alike on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setIconProvider(packageIconProvider());
    connect(this, &QFileDialog::directoryEntered, this, &Panel::directoryWasEntered);
    // Not every way into a folder says so (typed paths, setDirectory); the
    // model's root does follow each one.
    if (auto *model = findChild<QFileSystemModel *>())
        connect(model, &QFileSystemModel::rootPathChanged, this, &Panel::directoryWasEntered);
    // Qt's own pop-ups have their labels beside them but not as buddies:
    // a screen reader would say only the value.
    for (const auto &[label, popUp] : {std::pair{"lookInLabel", "lookInCombo"}, std::pair{"fileTypeLabel", "fileTypeCombo"}})
        if (auto *title = findChild<QLabel *>(QLatin1String(label)))
            if (auto *widget = findChild<QWidget *>(QLatin1String(popUp)))
                title->setBuddy(widget);
}

Panel::~Panel() = default;

void Panel::setPackageExtensions(const QStringList &extensions)
{
    packageExtensionList() = extensions;
}

QStringList Panel::packageExtensions()
{
    return packageExtensionList();
}

bool Panel::isPackagePath(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.suffix().isEmpty() && packageExtensionList().contains(info.suffix(), Qt::CaseInsensitive);
}

QString Panel::directoryPath() const
{
    return directory().absolutePath();
}

void Panel::setDirectoryPath(const QString &path)
{
    setDirectory(path);
}

void Panel::directoryWasEntered(const QString &path)
{
    if (m_redirecting || !isPackagePath(path))
        return;
    // Step back out after the dialog has finished entering it.
    QPointer<Panel> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (!self)
            return;
        self->m_redirecting = true;
        self->setDirectory(QFileInfo(path).absolutePath());
        self->m_redirecting = false;
        self->packageEntered(QFileInfo(path).absoluteFilePath());
    });
}

void Panel::accept()
{
    if (const std::optional<QStringList> chosen = acceptedFilenames())
        finishWith(*chosen);
}

void Panel::finishWith(const QStringList &filenames)
{
    m_filenames = filenames;
    QDialog::done(QDialog::Accepted);
}

bool Panel::takeAnswer(const Answer &answer)
{
    m_filenames = answer.filenames;
    return true;
}

Panel::Driver Panel::setDriver(Driver d)
{
    std::swap(driver(), d);
    return d;
}

std::optional<int> Panel::answerFromDriver()
{
    if (!driver())
        return std::nullopt;
    const std::optional<Answer> answer = driver()(*this);
    if (!answer)
        return std::nullopt;
    m_filenames.clear();
    if (answer->code != OKButton || !takeAnswer(*answer)) {
        m_filenames.clear();
        return CancelButton;
    }
    return OKButton;
}

int Panel::runModal()
{
    m_filenames.clear();
    if (const std::optional<int> code = answerFromDriver())
        return *code;
    setWindowModality(Qt::ApplicationModal);
    return exec() == QDialog::Accepted ? OKButton : CancelButton;
}

void Panel::beginSheetForWindow(QWidget *window, std::function<void(int)> completion)
{
    m_filenames.clear();
    if (const std::optional<int> code = answerFromDriver()) {
        // As from the user: after the caller has gone on.
        QTimer::singleShot(0, QCoreApplication::instance(), [completion, code = *code] {
            if (completion)
                completion(code);
        });
        return;
    }
    if (window && window != parentWidget())
        setParent(window, windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QDialog::finished, this, [completion, connection](int result) {
        disconnect(*connection);
        if (completion)
            completion(result == QDialog::Accepted ? OKButton : CancelButton);
    });
    open();
}

} // namespace platform
