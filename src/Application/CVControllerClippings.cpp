// The clippings service: the desktop entry of its actions, filing a clipping
// into its document, and the Open Clippings menu.

#include "Application/CVController.h"

#include "Application/CVClippingsDesktopEntry.h"
#include "Application/CVClippingsService.h"
#include "Application/CVDocument.h"
#include "Application/CVMainMenu.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Interface/Preferences/CVClippingPreferences.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CVController", text);
}

// Returns a reference to the function's own static, so setJotClock can replace the clock in place.
// It starts as an empty function, which _jotUserData takes to mean the system time.
std::function<QDateTime()> &jotClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// Makes the service on the first call and hands back the same object afterwards. Its handler turns
// a request into a pasteboard, passes it to _jotUserData and translates the JotResult into the
// service's own Result. The error text is not asked for, so a caller on the bus learns the kind of
// failure but not the sentence.
CVClippingsService *clippingsService()
{
    static CVClippingsService *service = [] {
        auto *made = new CVClippingsService([](const CVClippingsService::TypedData &data, const QString &name) {
            CVController *controller = CVController::shared();
            if (!controller)
                return CVClippingsService::Result::CannotOpen;
            // The request's data goes on a pasteboard of its own, so filing a clipping leaves what
            // the user last copied alone.
            platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
            // Types are declared before their data is set. No owner is named because the loop
            // below supplies the data for each type at once.
            pasteboard->declareTypesOwner(data.keys(), nullptr);
            for (auto it = data.cbegin(); it != data.cend(); ++it)
                pasteboard->setDataForType(it.value(), it.key());
            switch (controller->_jotUserData(pasteboard.get(), name)) {
            case CVController::JotResult::Filed:
                return CVClippingsService::Result::Filed;
            case CVController::JotResult::UnknownClippingFile:
                return CVClippingsService::Result::UnknownClippingFile;
            case CVController::JotResult::CannotOpen:
                return CVClippingsService::Result::CannotOpen;
            case CVController::JotResult::NoUsableType:
                break;
            }
            return CVClippingsService::Result::NoUsableType;
        });
        // As a child of the application object, the service is deleted with it.
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return service;
}

// Does nothing when the tool is not installed. The process is started detached, so the caller
// neither waits for it nor learns its result.
void updateDesktopDatabase(const QString &folder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!tool.isEmpty())
        QProcess::startDetached(tool, {folder});
}

} // namespace

// An empty function brings back the system time.
void CVController::setJotClock(std::function<QDateTime()> clock)
{
    jotClock() = std::move(clock);
}

// Works in three steps: read the template, rewrite the installed entry if needed, then register
// the service. A missing template returns early and a failed write raises, so in both cases the
// registration at the end is not reached.
void CVController::updateDynamicServices(bool force)
{
    const QString templatePath = platform::Bundle::pathForResourceOfType(QStringLiteral("clippings-service"), QStringLiteral("desktop"));
    QFile templateFile(templatePath);
    if (templatePath.isEmpty() || !templateFile.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("Unable to find '%1.service' inside '%2'.  Please reinstall the application.")
                          .arg(QStringLiteral("Corvel Professional"), platform::Bundle::resourcePath()));
        return;
    }
    const QByteArray templateText = templateFile.readAll();
    const QString path = CVClippingsDesktopEntry::path();
    const QString tag = CVClippingsDesktopEntry::creationTag();
    bool regenerate = force;
    if (!regenerate) {
        QFile installed(path);
        // An entry that is missing or cannot be read counts as out of date, as does one whose tag
        // differs from this build's. At most 1 << 20 bytes (1 MiB) are read to look for the tag.
        regenerate = !installed.open(QIODevice::ReadOnly) ||
                     CVClippingsDesktopEntry::creationTagOfText(installed.read(1 << 20)) != tag;
    }
    if (regenerate) {
        // Without a preferences pane the entry is still written, with an empty list of files and
        // the default name.
        CVClippingPreferences *pane = CVClippingPreferences::sharedInstance();
        const QByteArray text = CVClippingsDesktopEntry::text(templateText, pane ? pane->clippingFileNames() : QStringList(),
                                                              CVClippingPreferences::defaultClippingFileName(), tag,
                                                              QCoreApplication::applicationFilePath());
        // The folder may not exist yet, and the write needs it. The result is not checked here
        // because a folder that could not be made shows up as a failed write.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!platform::SaveFile::writeFile(path, text))
            platform::Exception::raise(platform::Exception::GenericException,
                                       QStringLiteral("Unable to write to '%1'.  Please remove this manually and try again.").arg(path));
        if (CVClippingsDesktopEntry::isDesktopPath())
            updateDesktopDatabase(QFileInfo(path).absolutePath());
    }
    // Reached on calls that found the entry up to date too, since the service has to be served in
    // each run whatever the state of the file.
    clippingsService()->registerOnBus();
}

// Checks come first and edits after: the name, the file, the document and the type are settled
// before the undo group opens. A refused clipping therefore adds no rows, though the clippings
// file may already have been created or opened. On success the error string is left as the caller
// passed it.
CVController::JotResult CVController::_jotUserData(platform::Pasteboard *pasteboard, const QString &clippingFileName,
                                                   QString *error)
{
    // Shared exit for refusals: stores the reason if the caller wants it, beeps, and passes the
    // result through so that it can be returned in one statement.
    const auto fail = [error](JotResult result, const QString &why) {
        if (error)
            *error = why;
        platform::beep();
        return result;
    };
    CVClippingPreferences *pane = CVClippingPreferences::sharedInstance();
    if (!pane)
        return fail(JotResult::UnknownClippingFile, QStringLiteral("No clippings files"));
    // The name comes from outside: only a listed file may be reached.
    pane->_updateClippingFileNames();
    if (!pane->clippingFileNames().contains(clippingFileName))
        return fail(JotResult::UnknownClippingFile, QStringLiteral("No clippings file is named \"%1\"").arg(clippingFileName));
    const QString path = pane->pathForClippingFileNamedCreateIfMissing(clippingFileName, true);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(JotResult::CannotOpen, QStringLiteral("The clippings file \"%1\" cannot be made").arg(clippingFileName));
    auto *document = dynamic_cast<CVDocument *>(documentAtPathLoad(path, true));
    // Reopened at launch or opened a moment ago, the file may be only partly read, and today's
    // heading is near its end: the clipping goes into the whole outline. No input event came
    // to read the rest first (the bus, or the launch's own clipping).
    // A rest that fails to read closes the document.
    const platform::Ref<CVDocument> keep(document);
    if (document) {
        document->readRowsStillToRead();
        if (document->isClosed())
            document = nullptr;
    }
    CVOutline *outline = document ? document->outline() : nullptr;
    if (!outline)
        return fail(JotResult::CannotOpen, QStringLiteral("The clippings file \"%1\" cannot be opened").arg(clippingFileName));
    const QString type = CVOutlinePasteboard::availablePastingType(*pasteboard);
    if (type.isEmpty())
        return fail(JotResult::NoUsableType, QStringLiteral("Nothing offered can be filed as a clipping"));

    // The clock is read once and both headings come from that instant. Read twice around midnight,
    // a clipping could land under one day with the next day's time.
    const QDateTime now = jotClock() ? jotClock()() : QDateTime::currentDateTime();
    const platform::CalendarDate date = platform::CalendarDate::fromDateTime(now);
    const platform::CalendarLocale locale = platform::CalendarLocale::fromUserDefaults(platform::UserDefaults::standardUserDefaults());
    platform::UndoManager *undo = document->undoManager();
    if (undo)
        undo->beginUndoGrouping();

    CVItem *root = outline->rootItem();
    CVColumn *column = outline->outlineColumn();
    const QString dayText = date.descriptionWithCalendarFormat(CVDateFormatter::userLongDateFormat(), locale);
    // The day's row is found by its text, and the last match wins. A second clipping on the same
    // day joins the existing row, while a changed long date format no longer matches and starts a
    // new one.
    CVItem *day = root->lastChildItemWithName(dayText);
    if (!day) {
        platform::Ref<CVItem> made = outline->newItem();
        made->setStringForColumn(dayText, column);
        // The row joins the outline before the local reference ends, because day keeps only a
        // plain pointer to it.
        root->addChildItem(made.get());
        day = made.get();
    }
    day->setIsExpanded(true);
    // No existing time row is looked for, so two clippings filed within the same second get a row
    // each.
    platform::Ref<CVItem> time = outline->newItem();
    time->setStringForColumn(date.descriptionWithCalendarFormat(QStringLiteral("%X"), locale), column);
    day->addChildItem(time.get());
    time->setIsExpanded(true);

    // Two ways to file: as separate rows under the time, when the preference asks for it or the
    // type is not one the text storage reads, or else as a single row holding the whole styled
    // text.
    if (CVClippingPreferences::splitClippingsIntoItems() || !VSStyledTextStorage::readablePasteboardTypes().contains(type)) {
        CVOutlinePasteboard::pasteItemsFromPasteboard(pasteboard, std::nullopt, type, time.get(),
                                                      time->children().size(), false);
    } else {
        platform::Ref<CVItem> content = outline->newItem();
        time->addChildItem(content.get());
        if (std::optional<platform::AttributedString> text =
                VSStyledTextStorage::attributedStringFromPasteboard(pasteboard, outline->styleContext(), nullptr))
            content->setAttributedStringValueForColumn(*text, column);
    }

    if (undo) {
        undo->setActionName(tr("Jot Selection"));
        // Closes every open group, not just the one begun above. If one was already open, the
        // level is 2 here and the loop ends both, so the clipping is a finished action on return.
        while (undo->groupingLevel() > 0)
            undo->endUndoGrouping();
    }
    return JotResult::Filed;
}

// The menu has two shapes: with no names or one, a plain command for the default file; with two or
// more, a submenu listing them. The shape is applied twice, to the items of existing windows and
// to the description, and the two must stay in step. Safe to repeat whenever the list changes.
void CVController::buildClippingsMenu()
{
    CVClippingPreferences *pane = CVClippingPreferences::sharedInstance();
    const QStringList names = pane ? pane->clippingFileNames() : QStringList();
    const QString title = tr("Open Clippings");
    // Every window has its own menu bar: each copy of the item changes.
    const auto apply = [&](platform::MenuItem *item) {
        item->setKeyEquivalent(QString());
        if (names.size() <= 1) {
            if (platform::Menu *old = item->submenu()) {
                // The submenu is detached first and deleted later from the event loop, so code
                // still running in it does not lose it midway.
                item->setSubmenu(nullptr);
                old->deleteLater();
            }
            item->setTitle(tr("Open Default Clippings"));
            item->setTarget(this);
            item->setAction(QStringLiteral("_openDefaultClippingsFile:"));
            return;
        }
        item->setTitle(title);
        // An item that opens a submenu has no command of its own, so what the plain shape set is
        // cleared.
        item->setTarget(nullptr);
        item->setAction(QString());
        platform::Menu *submenu = item->submenu();
        if (!submenu) {
            submenu = new platform::Menu(title);
            item->setSubmenu(submenu);
        }
        // A submenu from an earlier call is reused, and emptied first so that names do not pile
        // up.
        submenu->removeAllItems();
        for (const QString &name : names) {
            // The title is also the key: _openClippingsFile reads the file name back from it, so
            // it must stay exactly the listed name.
            platform::MenuItem *entry = submenu->addItem(name, QStringLiteral("_openClippingsFile:"));
            entry->setTarget(this);
        }
    };
    for (QWidget *window : QApplication::topLevelWidgets())
        if (platform::MenuItem *item = platform::MainMenu::itemWithIdentifier(window, QString::fromLatin1(CVMainMenu::OpenClippingsItem)))
            apply(item);

    // Windows opened later build the item from the description.
    QList<platform::MenuDescription> menus = platform::MainMenu::description();
    for (platform::MenuDescription &menu : menus) {
        for (platform::MenuItemDescription &item : menu.items) {
            if (item.identifier != QLatin1String(CVMainMenu::OpenClippingsItem))
                continue;
            item.keyEquivalent.clear();
            if (names.size() <= 1) {
                item.title = tr("Open Default Clippings");
                item.action = QStringLiteral("_openDefaultClippingsFile:");
                // Drops the submenu left from a time when there were more files.
                item.submenu.reset();
            } else {
                item.title = title;
                item.action.clear();
                // A new submenu is made instead of editing the old one, which other copies of the
                // description may share through the pointer.
                auto submenu = std::make_shared<platform::MenuDescription>();
                submenu->title = title;
                for (const QString &name : names) {
                    platform::MenuItemDescription entry;
                    entry.title = name;
                    entry.action = QStringLiteral("_openClippingsFile:");
                    submenu->items.append(entry);
                }
                item.submenu = submenu;
            }
        }
    }
    // The loop changed a local copy, so it takes effect when it is set back here.
    platform::MainMenu::setDescription(menus);
}

void CVController::_openClippingsFile(QObject *sender)
{
    // The file is known only from the menu item's title, so a sender of another kind is ignored.
    auto *item = dynamic_cast<platform::MenuItem *>(sender);
    if (!item)
        return;
    if (CVClippingPreferences *pane = CVClippingPreferences::sharedInstance())
        pane->openClippingsFileNamed(item->title());
}

void CVController::_openDefaultClippingsFile(QObject *)
{
    if (CVClippingPreferences *pane = CVClippingPreferences::sharedInstance())
        pane->openClippingsFileNamed(CVClippingPreferences::defaultClippingFileName());
}
