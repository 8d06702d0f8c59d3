/*
 * Turns the text in the dialog's name field into the one path to save to, treating a package
 * folder as a file. An accept reads that field, enters a typed folder or builds the path with
 * pathForTypedName(), asks before replacing, and returns nothing when the panel should stay open.
 * Picking or entering a package writes its name into the same field, so the path and the button
 * title both follow from it. Rows for a format, pop-ups and a note are added to the dialog's grid
 * on demand.
 */
#include "Platform/AppKit/SavePanel.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace platform {

namespace {

// Runs before each paint of the button it watches.
class BeforePaint : public QObject {
public:
    BeforePaint(QObject *parent, std::function<void()> action)
        : QObject(parent)
        , m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_action();
        // False lets the paint go on to the button, which then draws the title just set.
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

SavePanel::SavePanel(QWidget *parent)
    : Panel(parent)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // We ask ourselves, so that a package is asked about like a file.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    // The dialog names its button "Open" whenever a folder is chosen; a
    // package is a file to save over. These run after the dialog's own.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(edit, &QLineEdit::textChanged, this, &SavePanel::updateAcceptButtonTitle);
    // The dialog leaves a highlighted folder out of the name; a package is a
    // file, so its name is taken, as a file's would be.
    connect(this, &QFileDialog::currentChanged, this, [this](const QString &path) {
        if (isPackagePath(path) && nameFieldStringValue() != QFileInfo(path).fileName())
            setNameFieldStringValue(QFileInfo(path).fileName());
        updateAcceptButtonTitle();
    });
    connect(this, &QFileDialog::directoryEntered, this, &SavePanel::updateAcceptButtonTitle);
    // The dialog also renames the button later, once it has looked the typed
    // folder up; the title is checked again before it is drawn, so the screen
    // and a screen reader both end with the title the button acts by.
    if (QPushButton *button = acceptButton())
        button->installEventFilter(new BeforePaint(this, [this] { updateAcceptButtonTitle(); }));
}

// The button box and the name field are found by names internal to Qt's dialog, so the lookups
// here allow for null.
QPushButton *SavePanel::acceptButton() const
{
    const auto *box = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Save) : nullptr;
}

// With "Plans.cv3" typed and that package in the folder, the title becomes Save; text that names
// no existing package leaves the dialog's own title. Qt ignores setText() with an unchanged text,
// so calling this before a paint does not bring on paint after paint.
void SavePanel::updateAcceptButtonTitle()
{
    QPushButton *button = acceptButton();
    if (!button)
        return;
    const QString typed = typedText().trimmed();
    if (typed.isEmpty() || !isPackagePath(QFileInfo(QDir(directoryPath()), typed).absoluteFilePath()))
        return;
    button->setText(tr("&Save"));
}

SavePanel::~SavePanel() = default;

void SavePanel::setRequiredFileType(const QString &extension)
{
    m_requiredFileType = extension;
    setDefaultSuffix(extension);
    // With cv3 required, "Plans" becomes "Plans.cv3" and "a.b.txt" becomes "a.b.cv3", since only
    // the last suffix is dropped. An empty name stays empty.
    const QString name = nameFieldStringValue();
    if (!name.isEmpty() && !extension.isEmpty()) {
        // The name keeps its stem and takes the new extension.
        const QString stem = QFileInfo(name).suffix().isEmpty() ? name : QFileInfo(name).completeBaseName();
        setNameFieldStringValue(stem + QLatin1Char('.') + extension);
    }
}

void SavePanel::setExtensionHidden(bool flag)
{
    m_extensionHidden = flag;
}

QString SavePanel::typedText() const
{
    if (const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        return edit->text();
    return QFileInfo(selectedFiles().value(0)).fileName();
}

QString SavePanel::nameFieldStringValue() const
{
    return typedText();
}

void SavePanel::setNameFieldStringValue(const QString &name)
{
    // A changed text emits textChanged, which refreshes the button title as well.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(name);
    else
        selectFile(name);
}

QComboBox *SavePanel::formatPopUp()
{
    if (m_formatPopUp)
        return m_formatPopUp;
    m_formatLabel = new QLabel(tr("File Format:"), this);
    m_formatPopUp = new QComboBox(this);
    m_formatPopUp->setObjectName(QStringLiteral("formatPopUp"));
    m_formatLabel->setBuddy(m_formatPopUp);
    if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
        // Read once: adding the label makes rowCount() grow, so asking again would put the pop-up
        // a row lower.
        const int row = grid->rowCount();
        grid->addWidget(m_formatLabel, row, 0);
        grid->addWidget(m_formatPopUp, row, 1);
    }
    return m_formatPopUp;
}

QComboBox *SavePanel::accessoryPopUp(const QString &objectName, const QString &label)
{
    // The object name is the key: a second call returns the first pop-up and ignores the new
    // label.
    if (auto *existing = findChild<QComboBox *>(objectName))
        return existing;
    auto *title = new QLabel(label, this);
    // setAccessoryPopUpVisible() finds the label by this derived name, to hide it along with its
    // pop-up.
    title->setObjectName(objectName + QStringLiteral("Label"));
    auto *popUp = new QComboBox(this);
    popUp->setObjectName(objectName);
    title->setBuddy(popUp);
    if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(title, row, 0);
        grid->addWidget(popUp, row, 1);
    }
    return popUp;
}

void SavePanel::setAccessoryPopUpVisible(const QString &objectName, bool visible)
{
    if (auto *popUp = findChild<QComboBox *>(objectName))
        popUp->setVisible(visible);
    if (auto *title = findChild<QLabel *>(objectName + QStringLiteral("Label")))
        title->setVisible(visible);
}

void SavePanel::setFileFormatFilter(const QString &title, const QString &extension)
{
    // The title "Plans" with cv3 gives "Plans (*.cv3)"; without an extension the filter lets every
    // file through.
    if (extension.isEmpty())
        setNameFilter(QStringLiteral("%1 (*)").arg(title));
    else
        setNameFilter(QStringLiteral("%1 (*.%2)").arg(title, extension));
    // A single filter leaves nothing to choose, so the dialog's type row goes.
    for (const char *name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto *widget = findChild<QWidget *>(QLatin1String(name)))
            widget->hide();
}

QString SavePanel::formatNote() const
{
    return m_formatNote ? m_formatNote->text() : QString();
}

void SavePanel::setFormatNote(const QString &text)
{
    // The label is made for the first text that is not empty; an empty text later hides it again.
    if (!m_formatNote) {
        if (text.isEmpty())
            return;
        m_formatNote = new QLabel(this);
        m_formatNote->setObjectName(QStringLiteral("formatNote"));
        m_formatNote->setWordWrap(true);
        if (auto *grid = qobject_cast<QGridLayout *>(layout()))
            grid->addWidget(m_formatNote, grid->rowCount(), 1);
    }
    m_formatNote->setText(text);
    m_formatNote->setVisible(!text.isEmpty());
}

// In "/home/u" with cv3 required, "Plans" gives "/home/u/Plans.cv3", and "sub/Plans" gives
// "/home/u/sub/Plans.cv3" if sub exists. An empty result means the name is refused; nothing is
// created or asked here.
QString SavePanel::pathForTypedName(const QString &directory, const QString &typed, const QString &requiredFileType)
{
    QString name = typed.trimmed();
    name.remove(QChar(0));
    QString folder = directory;
    // A typed path goes where it says, into a folder that exists (never a
    // renamed file in the panel's folder); anything else is refused.
    if (name.contains(QLatin1Char('/'))) {
        // mid(1) drops the tilde but keeps the slash that joins the rest to the home path.
        if (name.startsWith(QLatin1String("~/")))
            name = QDir::homePath() + name.mid(1);
        const QFileInfo whole(QDir(directory), name);
        // A trailing slash leaves no file name to save under.
        if (name.endsWith(QLatin1Char('/')) || !QFileInfo(whole.absolutePath()).isDir())
            return QString();
        folder = whole.absolutePath();
        name = whole.fileName();
    }
    // Tested after the split, so that "sub/.." is refused like a bare "..".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // Compared without case, so "Plans.CV3" stays as typed, while "Plans.txt" becomes
    // "Plans.txt.cv3".
    if (!requiredFileType.isEmpty() && QFileInfo(name).suffix().compare(requiredFileType, Qt::CaseInsensitive) != 0)
        name += QLatin1Char('.') + requiredFileType;
    return QDir(folder).absoluteFilePath(name);
}

std::optional<QStringList> SavePanel::acceptedFilenames()
{
    const QString typed = typedText().trimmed();
    if (typed.isEmpty()) {
        beep();
        return std::nullopt;
    }
    // A typed folder (not a package) is entered, as the dialog always did.
    const QFileInfo asPath(QDir(directoryPath()), typed);
    // The slash is required: a bare "Plans" is taken as a file name even where a folder of that
    // name exists.
    if (typed.contains(QLatin1Char('/')) && asPath.isDir() && !isPackagePath(asPath.absoluteFilePath())) {
        setDirectory(asPath.absoluteFilePath());
        // The typed path has been used up; left in the field, a relative one would be resolved
        // again from the new folder.
        setNameFieldStringValue(QString());
        return std::nullopt;
    }
    const QString path = pathForTypedName(directoryPath(), typed, m_requiredFileType);
    if (path.isEmpty()) {
        beep();
        // Without a slash the refused text was "." or the like, for which the beep is enough.
        if (typed.contains(QLatin1Char('/')))
            Alert(tr("The folder of \"%1\" does not exist.").arg(typed),
                  tr("Type a name, or a path into a folder that exists."), tr("OK"))
                .runModal(this);
        return std::nullopt;
    }
    const QFileInfo target(path);
    // exists() follows links and is false for one whose target is gone, so the link itself is
    // tested too.
    if (target.exists() || target.isSymLink()) {
        const Alert alert(tr("\"%1\" already exists. Do you want to replace it?").arg(target.fileName()),
                          tr("A file or folder with the same name already exists. Replacing it will overwrite its current contents."),
                          tr("Replace"), tr("Cancel"));
        // Any answer but Replace returns to the panel with the typed name still in place.
        if (alert.runModal(this) != Alert::DefaultReturn)
            return std::nullopt;
    }
    return QStringList{path};
}

void SavePanel::packageEntered(const QString &path)
{
    setNameFieldStringValue(QFileInfo(path).fileName());
}

// Paths given by the driver pass unchanged. Otherwise the typed name goes through the same path
// rules as an accept, but without its beep, messages or replace question; a refused name makes the
// answer fail.
bool SavePanel::takeAnswer(const Answer &answer)
{
    QStringList filenames = answer.filenames;
    if (filenames.isEmpty()) {
        const QString path = pathForTypedName(directoryPath(), answer.typedName, m_requiredFileType);
        if (path.isEmpty())
            return false;
        filenames = {path};
    }
    return Panel::takeAnswer(Answer{answer.code, filenames, QString()});
}

} // namespace platform
