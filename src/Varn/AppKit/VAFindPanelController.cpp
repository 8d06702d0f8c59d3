/*
 * Runs one shared find panel and its commands against the searchable target that the responder
 * chain offers at that moment. The find string lives on the find pasteboard and is read from there
 * for each pattern, while the replacement and the two options are members that the panel's fields
 * mirror. Buttons, menu actions and tagged senders all end in the same command methods, so these
 * work before the panel has been built. For that reason the setters store the value first and then
 * update a field just when it exists.
 */
#include "Varn/AppKit/VAFindPanelController.h"

#include "Platform/AppKit/AccessibleEvents.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/ToolWindow.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Varn/AppKit/VAFindControllerTarget.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

VAFindControllerTarget::~VAFindControllerTarget() = default;
VAFindControllerTargetProvider::~VAFindControllerTargetProvider() = default;

namespace {
QString localized(const char *text) { return QCoreApplication::translate("VarnAppKit", text); }
platform::Pasteboard *findPasteboard() { return platform::Pasteboard::pasteboardWithName(platform::FindPboard); }
} // namespace

VAFindPanelController *VAFindPanelController::sharedFindPanelController()
{
    // Created on first use and not deleted here, so the pointer stays good until the program ends.
    static VAFindPanelController *shared = new VAFindPanelController;
    return shared;
}

VAFindPanelController::VAFindPanelController() = default;

VAFindPanelController::~VAFindPanelController() { delete m_panel.data(); }

QString VAFindPanelController::findString() const
{
    return findPasteboard()->stringForType(platform::StringPboardType);
}

void VAFindPanelController::setFindString(const QString &string)
{
    platform::Pasteboard *pasteboard = findPasteboard();
    pasteboard->declareTypesOwner({platform::StringPboardType}, nullptr);
    pasteboard->setStringForType(string, platform::StringPboardType);
    // Typing calls this method with the field's own text. Setting that text again would move the
    // cursor to the end, so an equal text is left alone.
    if (m_findField && m_findField->text() != string)
        m_findField->setText(string);
}

QString VAFindPanelController::replaceString() const { return m_replace; }

void VAFindPanelController::setReplaceString(const QString &string)
{
    m_replace = string;
    if (m_replaceField && m_replaceField->text() != string)
        m_replaceField->setText(string);
}

void VAFindPanelController::setIgnoreCase(bool ignore)
{
    // Stored first, so it holds without a panel. Ticking the box reports back through toggled,
    // which stores the same value again and goes no further.
    m_ignoreCase = ignore;
    if (m_ignoreCaseBox)
        m_ignoreCaseBox->setChecked(ignore);
}

void VAFindPanelController::setWholeWord(bool whole)
{
    m_wholeWord = whole;
    if (m_wholeWordBox)
        m_wholeWordBox->setChecked(whole);
}

VAFindControllerTarget *VAFindPanelController::currentTarget() const
{
    // A resolver replaces the search of the chain altogether, even when it answers null.
    if (m_resolver)
        return m_resolver();
    platform::Application *app = platform::Application::shared();
    // The panel itself is key while it is used: the chain runs on to the main window.
    for (platform::Responder *responder : app->responderChain()) {
        // A provider's answer comes before the responder itself. A provider that names no target
        // does not end the search: the same responder is then tried as a target, and after it the
        // next one in the chain.
        if (auto *provider = dynamic_cast<VAFindControllerTargetProvider *>(responder))
            if (VAFindControllerTarget *target = provider->varnFindControllerTarget())
                return target;
        if (auto *target = dynamic_cast<VAFindControllerTarget *>(responder))
            return target;
    }
    return nullptr;
}

// Gathers the find string, options and replacement as they are now, so later edits in the panel do
// not alter a pattern already made. An empty or otherwise unusable string is left for the caller
// to catch with isValid().
platform::Ref<VAFindPattern> VAFindPanelController::makePattern(bool backwards) const
{
    auto pattern = platform::make<VAFindPattern>(findString(), m_ignoreCase, m_wholeWord, backwards);
    pattern->setReplacementString(m_replace);
    return pattern;
}

void VAFindPanelController::setStatus(const QString &status)
{
    // Kept in a member too, so that a panel built later starts with the last status.
    m_status = status;
    if (m_statusLabel) {
        m_statusLabel->setText(status);
        // An empty status is no text a reader should meet as showing.
        m_statusLabel->setVisible(!status.isEmpty());
        // Said each time, also a second "Not found" in a row: the search ran again.
        if (!status.isEmpty() && m_statusLabel->isVisible())
            platform::announceMessage(QAccessible::queryAccessibleInterface(m_statusLabel), status);
    }
}

bool VAFindPanelController::find(bool backwards)
{
    VAFindControllerTarget *target = currentTarget();
    const platform::Ref<VAFindPattern> pattern = makePattern(backwards);
    // With no target or no valid pattern nothing is searched: it beeps and leaves the earlier
    // status as it was.
    if (!target || !pattern->isValid()) {
        platform::beep();
        return false;
    }
    // Wrapping is always asked for, so false means that no match was found even after starting
    // again from the other end.
    const bool found = target->findPatternBackwardsWrap(pattern.get(), backwards, true);
    setStatus(found ? QString() : localized("Not found"));
    if (!found)
        platform::beep();
    return found;
}

bool VAFindPanelController::findNext() { return find(false); }

bool VAFindPanelController::findPrevious() { return find(true); }

void VAFindPanelController::replace()
{
    // Without a target this does nothing and does not beep. The replacement may be empty, which
    // passes an empty string to the target.
    if (VAFindControllerTarget *target = currentTarget())
        target->replaceSelectionWithString(m_replace);
}

bool VAFindPanelController::replaceAndFind()
{
    // The replacement comes first, so the search goes on from the selection the target has after
    // it. The result tells whether another match was found, not whether anything was replaced.
    replace();
    return findNext();
}

void VAFindPanelController::replaceAll()
{
    VAFindControllerTarget *target = currentTarget();
    const platform::Ref<VAFindPattern> pattern = makePattern(false);
    if (!target || !pattern->isValid()) {
        platform::beep();
        return;
    }
    target->replaceAllOfPattern(pattern.get());
    // Clears a "Not found" left by an earlier search, which would otherwise seem to describe this
    // command.
    setStatus(QString());
}

void VAFindPanelController::useSelectionForFind()
{
    if (VAFindControllerTarget *target = currentTarget()) {
        const QString selected = target->selectedString();
        // An empty selection keeps the find string already on the pasteboard.
        if (!selected.isEmpty())
            setFindString(selected);
    }
}

void VAFindPanelController::performFindPanelAction(QObject *sender)
{
    // The sender's tag picks the command, so one action name can serve all the find menu items.
    performFindPanelActionWithTag(platform::UserInterfaceItem::tagOfSender(sender));
}

void VAFindPanelController::performFindPanelActionWithTag(int tag)
{
    switch (tag) {
    case ShowFindPanel:
        showFindPanel();
        break;
    case Next:
        findNext();
        break;
    case Previous:
        findPrevious();
        break;
    case ReplaceAll:
        replaceAll();
        break;
    case Replace:
        replace();
        break;
    case ReplaceAndFind:
        replaceAndFind();
        break;
    case SetFindString:
        useSelectionForFind();
        break;
    // Unknown tags are ignored without a beep.
    default:
        break;
    }
}

void VAFindPanelController::syncFieldsFromPasteboard()
{
    // The pasteboard can change without the field, for instance from elsewhere in the program, and
    // it is what a search uses. An equal text is not set again, which keeps the cursor in place.
    if (m_findField && m_findField->text() != findString())
        m_findField->setText(findString());
}

QWidget *VAFindPanelController::panel()
{
    // Built on the first call and reused after that. The widgets start from the current find
    // string, replacement, options and status, since these may have been set before there was a
    // panel.
    if (m_panel)
        return m_panel;
    m_panel = platform::makePanelWindow(Qt::Tool);
    m_panel->setObjectName(QStringLiteral("FindPanel"));
    m_panel->setWindowTitle(localized("Find"));
    auto *outer = new QVBoxLayout(m_panel);
    auto *grid = new QGridLayout;
    m_findField = new QLineEdit(findString());
    m_findField->setObjectName(QStringLiteral("FindField"));
    m_replaceField = new QLineEdit(m_replace);
    m_replaceField->setObjectName(QStringLiteral("ReplaceField"));
    // Each label names its field, for a screen reader too.
    auto *findLabel = new QLabel(localized("Find:"));
    auto *replaceLabel = new QLabel(localized("Replace with:"));
    findLabel->setBuddy(m_findField);
    replaceLabel->setBuddy(m_replaceField);
    grid->addWidget(findLabel, 0, 0, Qt::AlignRight);
    grid->addWidget(m_findField, 0, 1);
    grid->addWidget(replaceLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(m_replaceField, 1, 1);
    outer->addLayout(grid);
    auto *options = new QHBoxLayout;
    m_ignoreCaseBox = new QCheckBox(localized("Ignore Case"));
    m_ignoreCaseBox->setChecked(m_ignoreCase);
    m_wholeWordBox = new QCheckBox(localized("Whole Word"));
    m_wholeWordBox->setChecked(m_wholeWord);
    options->addWidget(m_ignoreCaseBox);
    options->addWidget(m_wholeWordBox);
    options->addStretch();
    outer->addLayout(options);
    m_statusLabel = new QLabel(m_status);
    m_statusLabel->setObjectName(QStringLiteral("FindStatus"));
    // Hidden while empty, its line kept so the buttons do not jump.
    QSizePolicy statusPolicy = m_statusLabel->sizePolicy();
    statusPolicy.setRetainSizeWhenHidden(true);
    m_statusLabel->setSizePolicy(statusPolicy);
    m_statusLabel->setVisible(!m_status.isEmpty());
    outer->addWidget(m_statusLabel);
    auto *buttons = new QHBoxLayout;
    // The English titles serve three purposes: key for the translation, object name and test for
    // the default button. Changing one here changes all of these.
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"Replace All", [this] { replaceAll(); }},
        {"Replace", [this] { replace(); }},
        {"Replace & Find", [this] { replaceAndFind(); }},
        {"Previous", [this] { findPrevious(); }},
        {"Next", [this] { findNext(); }},
    };
    for (const auto &[title, command] : commands) {
        // A button reads "&" as its mnemonic marker; the title means the character.
        auto *button = new QPushButton(localized(title).replace(u'&', QStringLiteral("&&")));
        // The object name keeps the untranslated title, so it is the same in each language. For
        // "Replace & Find" it has a single "&", while the button's text has "&&".
        button->setObjectName(QString::fromLatin1(title));
        // Otherwise a button in a dialog could become the default by taking the focus; this keeps
        // Next, set below, as the one that Return presses.
        button->setAutoDefault(false);
        // The connection keeps its own copy of the command, so the local array may go when this
        // method returns.
        connect(button, &QPushButton::clicked, this, command);
        buttons->addWidget(button);
        if (QLatin1String(title) == QLatin1String("Next"))
            button->setDefault(true);
    }
    outer->addLayout(buttons);
    // Escape and Close (Ctrl+W) close the panel, never the document behind it.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto *shortcut = new QShortcut(keys, m_panel);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_panel, [panel = m_panel] { platform::closePanelToMainWindow(panel); });
    }
    // textEdited fires for the user's typing but not for setText, so setFindString can update the
    // field without being called again. Each edit goes straight to the pasteboard, so a search
    // from the menu uses the text as typed so far.
    connect(m_findField, &QLineEdit::textEdited, this, [this](const QString &text) { setFindString(text); });
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(m_replaceField, &QLineEdit::textEdited, this, [this](const QString &text) { m_replace = text; });
    // The boxes write straight to the members that makePattern reads, so a change counts from the
    // next search on.
    connect(m_ignoreCaseBox, &QCheckBox::toggled, this, [this](bool on) { m_ignoreCase = on; });
    connect(m_wholeWordBox, &QCheckBox::toggled, this, [this](bool on) { m_wholeWord = on; });
    return m_panel;
}

void VAFindPanelController::showFindPanel()
{
    // This must come first, because it creates the fields that the lines below use.
    QWidget *p = panel();
    // A panel built earlier may still show an older string than the pasteboard holds.
    syncFieldsFromPasteboard();
    platform::keepToolWindowAboveMainWindow(p);
    p->show();
    p->raise();
    p->activateWindow();
    m_findField->setFocus();
    // With the old string selected, typing replaces it at once.
    m_findField->selectAll();
}

// Makes new actions on each call, owned by the parent given. They call the controller directly,
// without a tag, and work whether or not the panel has been opened.
QList<QAction *> VAFindPanelController::findMenuActions(QObject *parent)
{
    struct Item {
        const char *title;
        QKeySequence keys;
        std::function<void()> run;
    };
    const Item items[] = {
        {"Find...", QKeySequence(QStringLiteral("Ctrl+F")), [this] { showFindPanel(); }},
        {"Find Next", QKeySequence(QStringLiteral("Ctrl+G")), [this] { findNext(); }},
        {"Find Previous", QKeySequence(QStringLiteral("Ctrl+Shift+G")), [this] { findPrevious(); }},
        {"Use Selection for Find", QKeySequence(QStringLiteral("Ctrl+E")), [this] { useSelectionForFind(); }},
    };
    QList<QAction *> actions;
    for (const Item &item : items) {
        auto *action = new QAction(localized(item.title), parent);
        action->setShortcut(item.keys);
        // The action keeps a copy of the function, so it outlives the local table. The controller
        // is the receiver, so the connection ends if the controller is destroyed.
        connect(action, &QAction::triggered, this, item.run);
        actions.append(action);
    }
    return actions;
}
