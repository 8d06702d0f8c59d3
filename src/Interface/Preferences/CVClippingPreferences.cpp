/*
 * Keeps the list of clippings files and runs the pane that shows and edits it. m_clippingFileNames
 * mirrors the folder: _updateClippingFileNames() rebuilds it from disk, and updateUI() does that
 * first, then redraws the controls if they exist. Commands read the selection by name, turn names
 * into paths through pathForClippingFileNamedCreateIfMissing() and refresh through updateUI().
 * _updateController() tells the application when files or the default change. The default name and
 * the split flag live in preferences, while the folder override and the updater callback are
 * process-wide statics.
 */
#include "Interface/Preferences/CVClippingPreferences.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/DocumentType.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/AppKit/SavePanel.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAPreferenceController.h"
#include "Varn/Foundation/VFPreference.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

const QString CVClippingPreferences::Identifier = QStringLiteral("Clippings");
const QString CVClippingPreferences::DefaultClippingFileNameKey = QStringLiteral("CVDefaultClippingFileName");
const QString CVClippingPreferences::SplitClippingsIntoItemsKey = QStringLiteral("CVSplitClippingsIntoItems");

namespace {

// The native document type, named as the document controller names it.
const QString NativeDocumentType = QStringLiteral("Corvel 3");

QString tr(const char *text)
{
    return QCoreApplication::translate("CVClippingPreferences", text);
}

QString &folderOverride()
{
    static QString folder;
    return folder;
}

std::function<void()> &controllerUpdater()
{
    static std::function<void()> updater;
    return updater;
}

QString abbreviatedWithTilde(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash keeps sibling folders out: with home /home/u, /home/u/Clips becomes ~/Clips, while
    // /home/user2/Clips stays whole.
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// A clippings name becomes a file name in the folder: nothing that could
// name another folder or hide in a desktop entry.
bool isUsableName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/'))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

void showAlert(const QString &title, const QString &message)
{
    platform::Alert(title, message, tr("OK")).runModal();
}

} // namespace

void CVClippingPreferences::registerClient()
{
    VAPreferenceController *controller = VAPreferenceController::sharedPreferenceController();
    // Makes repeated calls harmless, which sharedInstance() relies on because it registers on
    // every call.
    if (controller->clientIdentifiers().contains(Identifier))
        return;
    controller->registerClient(Identifier, tr("Clippings"), QStringLiteral("Clippings"),
                               [] { return std::make_unique<CVClippingPreferences>(); });
}

CVClippingPreferences *CVClippingPreferences::sharedInstance()
{
    registerClient();
    // Answers null if the client under this identifier is of another class, so callers have to
    // test the result.
    return qobject_cast<CVClippingPreferences *>(
        VAPreferenceController::sharedPreferenceController()->clientWithIdentifier(Identifier));
}

QString CVClippingPreferences::defaultClippingFileName()
{
    const QString name = VFPreference::preferenceForKey(DefaultClippingFileNameKey)->stringValue();
    return name.isEmpty() ? tr("Default Clippings") : name;
}

bool CVClippingPreferences::splitClippingsIntoItems()
{
    return VFPreference::preferenceForKey(SplitClippingsIntoItemsKey)->boolValue();
}

void CVClippingPreferences::setSplitClippingsIntoItems(bool flag)
{
    VFPreference::preferenceForKey(SplitClippingsIntoItemsKey)->setBoolValue(flag);
    // Brings the checkbox in line when the flag is set from code. When the checkbox itself made
    // the change, updateUI() blocks its signal, so the call doesn't come back here.
    if (CVClippingPreferences *pane = sharedInstance())
        pane->updateUI();
}

void CVClippingPreferences::_setDefaultClippingFileName(const QString &name)
{
    VFPreference *preference = VFPreference::preferenceForKey(DefaultClippingFileNameKey);
    if (name.isEmpty())
        preference->restoreDefaultValue();
    else
        preference->setStringValue(name);
    // Refreshes whichever pane is current, which may not be this one; makeDefaultClippingFile()
    // therefore calls updateUI() on its own pane as well.
    if (VAPreferenceClient *current = VAPreferenceController::sharedPreferenceController()->currentClient())
        current->updateUI();
    _updateController();
}

void CVClippingPreferences::_updateController()
{
    // Calling an empty std::function throws, so nothing happens until an updater is set.
    if (controllerUpdater())
        controllerUpdater()();
}

void CVClippingPreferences::setControllerUpdater(std::function<void()> updater)
{
    controllerUpdater() = std::move(updater);
}

QString CVClippingPreferences::clippingsFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Clippings"));
}

void CVClippingPreferences::setClippingsFolder(const QString &folder)
{
    // cleanPath() drops a trailing slash, so joining the folder and a name with '/' gives a single
    // separator.
    folderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString CVClippingPreferences::clippingsFileExtension()
{
    if (platform::DocumentController *controller = platform::DocumentController::shared()) {
        const QStringList extensions = controller->fileExtensionsFromType(NativeDocumentType);
        if (!extensions.isEmpty())
            return extensions.first();
    }
    return QStringLiteral("txt");
}

CVClippingPreferences::CVClippingPreferences()
    : VAPreferenceClient(tr("Clippings"), {DefaultClippingFileNameKey, SplitClippingsIntoItemsKey})
{
    // The name list is filled before there are controls, so making the pane can create the folder
    // on disk or show an alert.
    _updateClippingFileNames();
}

CVClippingPreferences::~CVClippingPreferences()
{
    // The menu is made without a parent, so the pane has to delete it.
    delete m_actionMenu;
}

void CVClippingPreferences::_updateClippingFileNames()
{
    m_clippingFileNames.clear();
    const QString folder = clippingsFolder();
    // A failure here only shows an alert; the scan then finds nothing and the list still gets the
    // default name.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        showAlert(tr("The clippings folder could not be created."),
                  tr("There may be a problem with the permissions for the folder at \"%1\".")
                      .arg(abbreviatedWithTilde(QFileInfo(folder).absolutePath())));
    }
    const QString extension = clippingsFileExtension();
    // Files and packages alike; nothing inside subfolders.
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // suffix() is the part after the last dot and completeBaseName() is all before it: with
        // the extension txt, "a.b.txt" is listed as "a.b". The comparison is case-sensitive, so
        // "a.TXT" is left out.
        if (entry.suffix() == extension)
            m_clippingFileNames.append(entry.completeBaseName());
    }
    const QString defaultName = defaultClippingFileName();
    // The default is listed even with no file behind it, so a row isn't proof that its file
    // exists.
    if (!m_clippingFileNames.contains(defaultName))
        m_clippingFileNames.append(defaultName);
    // QString's operator< compares code units, so "Zoo" sorts before "apple".
    std::sort(m_clippingFileNames.begin(), m_clippingFileNames.end());
}

QString CVClippingPreferences::pathForClippingFileNamedCreateIfMissing(const QString &name, bool createIfMissing)
{
    if (!isUsableName(name)) {
        platform::log(QStringLiteral("Refused the clippings file name \"%1\"").arg(name));
        return QString();
    }
    const QString folder = clippingsFolder();
    const QString path = folder + u'/' + name + u'.' + clippingsFileExtension();
    if (QFileInfo::exists(path) || !createIfMissing)
        return path;

    bool written = false;
    platform::DocumentController *controller = platform::DocumentController::shared();
    const platform::DocumentType *type = controller ? controller->documentTypeNamed(NativeDocumentType) : nullptr;
    // A missing controller, type or factory leaves written false and ends in the same alert as a
    // failed write.
    if (type && type->factory) {
        QDir().mkpath(folder);
        platform::Ref<platform::Document> document = type->factory();
        document->setFileType(NativeDocumentType);
        written = document->writeToFile(path, NativeDocumentType, QString(), platform::Document::SaveToOperation);
        document->close();
    }
    if (written) {
        updateUI();
        _updateController();
    } else {
        showAlert(tr("The clipping file \"%1\" could not be created.").arg(name),
                  tr("There may be a problem with the permissions for the clippings folder at \"%1\".")
                      .arg(abbreviatedWithTilde(folder)));
    }
    // The path comes back even after a failed creation, so a non-empty answer doesn't prove the
    // file is there.
    return path;
}

void CVClippingPreferences::openClippingsFileNamed(const QString &name)
{
    const QString path = pathForClippingFileNamedCreateIfMissing(name, true);
    if (!path.isEmpty())
        platform::Workspace::sharedWorkspace()->openFile(path);
}

QWidget *CVClippingPreferences::createControlBox()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    m_table = new QListWidget;
    m_table->setObjectName(QStringLiteral("clippingFilesTableView"));
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setAccessibleName(tr("Clippings files"));
    QFont small = m_table->font();
    // Two points smaller but never below 6: 13 becomes 11 and 7 becomes 6. A font sized in pixels
    // reports -1 and also gets 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    m_table->setFont(small);
    QObject::connect(m_table, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    QObject::connect(m_table, &QListWidget::itemDoubleClicked, this, [this] { openClippings(m_table); });
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    m_addButton = new QPushButton(QStringLiteral("+"));
    m_addButton->setAccessibleName(tr("Add Clippings File"));
    m_removeButton = new QPushButton(QStringLiteral("\u2212"));
    m_removeButton->setAccessibleName(tr("Remove Clippings File"));
    m_actionButton = new VAContextButton;
    m_actionButton->setAccessibleName(tr("Clippings Actions"));
    m_actionButton->setDelegate(this);
    QObject::connect(m_addButton, &QPushButton::clicked, this, [this] { addClippingFile(m_addButton); });
    QObject::connect(m_removeButton, &QPushButton::clicked, this, [this] { removeClippingFile(m_removeButton); });
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addWidget(m_actionButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_splitButton = new QCheckBox(tr("Split clippings into rows"));
    m_splitButton->setObjectName(QStringLiteral("splitClippingsIntoItemsButton"));
    // toggled fires for changes made from code too, which is why updateUI() blocks it around
    // setChecked().
    QObject::connect(m_splitButton, &QCheckBox::toggled, this, [this] { setValueForSender(m_splitButton); });
    layout->addWidget(m_splitButton);
    return box;
}

void CVClippingPreferences::becomeCurrentPreferenceClient()
{
    // The flag allows one connection however often the pane becomes current. Files can change
    // while another application is in front, so the list is rebuilt each time this one becomes
    // active again.
    if (!m_observingActivation) {
        m_observingActivation = true;
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                updateUI();
        });
    }
    VAPreferenceClient::becomeCurrentPreferenceClient();
}

void CVClippingPreferences::resignCurrentPreferenceClient()
{
    if (m_observingActivation) {
        m_observingActivation = false;
        // A null slot drops every connection from this signal to the pane, which reaches the
        // lambda without a stored handle.
        QObject::disconnect(qGuiApp, &QGuiApplication::applicationStateChanged, this, nullptr);
    }
    VAPreferenceClient::resignCurrentPreferenceClient();
}

void CVClippingPreferences::updateUI()
{
    // Comes before the table check so that clippingFileNames() is refreshed even when the pane
    // hasn't built its controls.
    _updateClippingFileNames();
    if (!m_table)
        return;
    reloadTable();
    // reloadTable() blocks the table's signals, so the Remove button has to be brought up to date
    // by hand.
    selectionChanged();
    const QSignalBlocker blocker(m_splitButton);
    m_splitButton->setChecked(splitClippingsIntoItems());
}

void CVClippingPreferences::reloadTable()
{
    // The selection is saved by name because clear() deletes the rows. A name that is gone from
    // the list simply loses its selection.
    const QStringList selected = selectedNames();
    const QSignalBlocker blocker(m_table);
    m_table->clear();
    const QString defaultName = defaultClippingFileName();
    for (const QString &name : m_clippingFileNames) {
        // Passing the table as parent also appends the row, which setSelected() below needs, since
        // the selection belongs to the view.
        auto *row = new QListWidgetItem(name, m_table);
        if (name == defaultName) {
            QFont bold = m_table->font();
            bold.setBold(true);
            row->setFont(bold);
        }
        row->setSelected(selected.contains(name));
    }
}

void CVClippingPreferences::selectionChanged()
{
    if (m_removeButton)
        m_removeButton->setEnabled(selectedNames().size() == 1);
}

QStringList CVClippingPreferences::selectedNames() const
{
    QStringList names;
    if (!m_table)
        return names;
    // Walks the rows from the top, so names come in displayed order, not in the order they were
    // clicked.
    for (int row = 0; row < m_table->count(); ++row)
        if (m_table->item(row)->isSelected())
            names.append(m_table->item(row)->text());
    return names;
}

QWidget *CVClippingPreferences::sheetWindow() const
{
    return m_table ? m_table->window() : nullptr;
}

void CVClippingPreferences::setValueForSender(QObject *sender)
{
    // Before the controls exist m_splitButton is null, and without the first test a null sender
    // would match it.
    if (sender && sender == m_splitButton)
        setSplitClippingsIntoItems(m_splitButton->isChecked());
    valuesHaveChanged();
}

bool CVClippingPreferences::validateAction(const QString &action) const
{
    const qsizetype selected = selectedNames().size();
    if (action == u"makeDefaultClippingFile:")
        return selected == 1;
    if (action == u"openClippings:")
        return selected >= 1;
    return action == u"openClippingsDirectory:";
}

QMenu *CVClippingPreferences::menuForContextControl(QWidget *)
{
    // Each request replaces the last menu, so a pointer from an earlier call must not be kept.
    delete m_actionMenu;
    m_actionMenu = new QMenu;
    const std::pair<const char *, const char *> items[] = {
        {"Make Default Clipping File", "makeDefaultClippingFile:"},
        {"Open", "openClippings:"},
        {"Open Clippings Folder", "openClippingsDirectory:"},
    };
    for (const auto &[title, action] : items) {
        QAction *item = m_actionMenu->addAction(tr(title));
        const QString name = QString::fromLatin1(action);
        item->setData(name);
        QObject::connect(item, &QAction::triggered, this, [this, name] {
            if (name == u"makeDefaultClippingFile:")
                makeDefaultClippingFile(nullptr);
            else if (name == u"openClippings:")
                openClippings(nullptr);
            else
                openClippingsDirectory(nullptr);
        });
    }
    // Validation waits until the menu opens, so it sees the selection of that moment and not the
    // one from when the menu was built.
    QObject::connect(m_actionMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : m_actionMenu->actions())
            item->setEnabled(validateAction(item->data().toString()));
    });
    return m_actionMenu;
}

void CVClippingPreferences::makeDefaultClippingFile(QObject *)
{
    const QStringList selected = selectedNames();
    if (selected.size() != 1) {
        platform::beep();
        return;
    }
    _setDefaultClippingFileName(selected.first());
    updateUI();
}

void CVClippingPreferences::openClippings(QObject *)
{
    // selectedNames() answers a list of its own, so the loop holds up when opening a missing file
    // creates it and rebuilds the table.
    for (const QString &name : selectedNames())
        openClippingsFileNamed(name);
}

void CVClippingPreferences::openClippingsDirectory(QObject *)
{
    platform::Workspace::sharedWorkspace()->openFile(clippingsFolder());
}

QString CVClippingPreferences::_pathToSelectedClippingFile()
{
    const QStringList selected = selectedNames();
    return selected.size() == 1 ? pathForClippingFileNamedCreateIfMissing(selected.first(), true) : QString();
}

void CVClippingPreferences::addClippingFile(QObject *)
{
    platform::SavePanel *panel = platform::PanelFactory::createSavePanel(sheetWindow());
    panel->setRequiredFileType(clippingsFileExtension());
    panel->setDirectoryPath(clippingsFolder());
    panel->setNameFieldStringValue(QString());
    // The callback runs later, when the pane may be gone, so it tests a guarded pointer instead of
    // using this.
    QPointer<CVClippingPreferences> self(this);
    panel->beginSheetForWindow(sheetWindow(), [self, panel](int code) {
        const QString chosen = panel->filename();
        // Comes before the early return so that a cancelled panel is released too, and after the
        // file name has been read from it.
        panel->deleteLater();
        if (!self || code != platform::Panel::OKButton || chosen.isEmpty())
            return;
        // Whatever folder the panel ended in, the file goes to the clippings folder.
        self->pathForClippingFileNamedCreateIfMissing(QFileInfo(chosen).completeBaseName(), true);
        // For a file that already exists the call above returns without a refresh, so the table is
        // refreshed here in any case.
        self->updateUI();
    });
}

void CVClippingPreferences::removeClippingFile(QObject *)
{
    const QStringList selected = selectedNames();
    if (selected.size() != 1) {
        platform::beep();
        return;
    }
    const QString name = selected.first();
    // The selected row can be the default name with no file yet; it is created so that the
    // deletion has something to work on. That rebuilds the table, which is why name was copied
    // first.
    const QString path = pathForClippingFileNamedCreateIfMissing(name, true);
    if (path.isEmpty())
        return;
    const platform::Alert alert(tr("Do you want to remove the clipping file \"%1\"?").arg(name),
                                tr("The file will be permanently deleted; this operation cannot be undone."),
                                tr("Delete"), tr("Cancel"));
    QPointer<CVClippingPreferences> self(this);
    alert.beginSheetModalForWindow(sheetWindow(), [self, name, path](int code) {
        if (!self || code != platform::Alert::DefaultReturn)
            return;
        // Must come before updateUI() below: the deleted name would otherwise be added back to the
        // list as the default. An empty name restores the registered value.
        if (name == defaultClippingFileName())
            _setDefaultClippingFileName(QString());
        const QFileInfo info(path);
        // A package is a directory and needs a recursive removal. A symbolic link to a directory
        // is removed as a link, so the target's contents stay.
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (removed) {
            self->updateUI();
            _updateController();
        } else {
            showAlert(tr("The clipping file \"%1\" could not be deleted.").arg(name),
                      tr("There may be a problem with the permissions for the clippings folder at \"%1\".")
                          .arg(abbreviatedWithTilde(clippingsFolder())));
        }
    });
}
