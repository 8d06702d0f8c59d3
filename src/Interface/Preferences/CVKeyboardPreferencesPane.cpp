/*
 * Presents the editing-key settings as radio groups and one checkbox, and reads and writes them
 * through static accessors instead of by key. A click runs setValueForSender with the group or
 * checkbox it belongs to, which stores that one setting and calls valuesHaveChanged; updateUI
 * selects the buttons that match the stored values. The button ids tie the two directions
 * together: 0 and 1 for the yes/no settings, the VSNamedStyleList constants for the style
 * shortcuts.
 */
#include "Interface/Preferences/CVKeyboardPreferencesPane.h"

#include "Editing/CVKeyboardPreferences.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Style/VSNamedStyleList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

CVKeyboardPreferencesPane::CVKeyboardPreferencesPane(const QString &title)
    : VAPreferenceClient(title.isEmpty() ? platform::tr("Keyboard") : title, defaultsKeys())
{
}

CVKeyboardPreferencesPane::~CVKeyboardPreferencesPane() = default;

QStringList CVKeyboardPreferencesPane::defaultsKeys()
{
    return {QStringLiteral("CVTabShouldNavigateCells"), QStringLiteral("CVReturnInRowInsertsNewline"),
            QStringLiteral("CVSplitWhenCreatingItem"), QStringLiteral("CVReturnShouldPossiblyIndent"),
            VSNamedStyleList::KeyBindingDefaultsKey};
}

QWidget *CVKeyboardPreferencesPane::createControlBox()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("KeyboardPreferences"));
    auto *layout = new QVBoxLayout(box);
    // Makes one titled box of radio buttons. buttons is a reference to a member pointer, so the
    // call itself fills in m_tab, m_return and so on.
    auto group = [&](const QString &title, QButtonGroup *&buttons, const QList<QPair<int, QString>> &cells) {
        auto *frame = new QGroupBox(title, box);
        auto *column = new QVBoxLayout(frame);
        buttons = new QButtonGroup(frame);
        for (const auto &[tag, text] : cells) {
            auto *radio = new QRadioButton(text, frame);
            buttons->addButton(radio, tag);
            column->addWidget(radio);
        }
        QButtonGroup *g = buttons;
        // idClicked comes from the user's clicks, not from setChecked, so updateUI does not store
        // anything back. The group is passed as sender because setValueForSender compares it with
        // the members.
        connect(buttons, &QButtonGroup::idClicked, this, [this, g] { setValueForSender(g); });
        layout->addWidget(frame);
        return frame;
    };
    QGroupBox *standard = group(platform::tr("Tab key"), m_tab,
                                {{0, platform::tr("Tab indents the row")}, {1, platform::tr("Tab moves between cells")}});
    standard->setObjectName(QStringLiteral("standardControlsBox"));
    group(platform::tr("Return key"), m_return,
          {{0, platform::tr("Return creates a new row")}, {1, platform::tr("Return inserts a new line")}});
    group(platform::tr("New rows after an expanded row"), m_indent,
          {{0, platform::tr("Become its next sibling")}, {1, platform::tr("Become its first child")}});
    m_split = new QCheckBox(platform::tr("Split the edited text when a row is created"), box);
    connect(m_split, &QCheckBox::clicked, this, [this] { setValueForSender(m_split); });
    layout->addWidget(m_split);
    QGroupBox *named = group(platform::tr("Named style shortcuts"), m_binding,
                             {{VSNamedStyleList::NoKeyBinding, platform::tr("None")},
                              {VSNamedStyleList::CommandDigitKeyBinding, platform::tr("Ctrl+digit")},
                              {VSNamedStyleList::CommandOptionDigitKeyBinding, platform::tr("Ctrl+Alt+digit")}});
    named->setObjectName(QStringLiteral("namedStyleKeyBindingBox"));
    layout->addStretch(1);
    return box;
}

void CVKeyboardPreferencesPane::updateUI()
{
    // m_tab is the first group createControlBox makes; while it is null there are no controls to
    // update.
    if (!m_tab)
        return;
    auto select = [](QButtonGroup *group, int id) {
        // A value with no button of that id leaves the group's selection as it was.
        if (QAbstractButton *button = group->button(id))
            button->setChecked(true);
    };
    // The accessor is made for key handling and takes an event; no key press is at hand here, so
    // it gets null.
    select(m_tab, CVKeyboardPreferences::tabShouldNavigateCellsWithEvent(nullptr) ? 1 : 0);
    select(m_return, CVKeyboardPreferences::returnInRowInsertsNewlineWithEvent(nullptr) ? 1 : 0);
    select(m_indent, CVKeyboardPreferences::returnShouldPossiblyIndent() ? 1 : 0);
    m_split->setChecked(CVKeyboardPreferences::splitWhenCreatingItemWithEvent(nullptr));
    select(m_binding, VSNamedStyleList::namedStyleKeyBinding());
}

void CVKeyboardPreferencesPane::setValueForSender(QObject *sender)
{
    // The low byte of a tag is the flag, as the stored booleans always were.
    auto flag = [](QButtonGroup *group) { return (group->checkedId() & 0xff) != 0; };
    // The flag groups reduce the id to a boolean, so 0 stores false and 1 stores true. The style
    // group stores the id itself and therefore first rules out -1, which QButtonGroup gives when
    // no button is checked.
    if (sender == m_tab)
        CVKeyboardPreferences::setTabShouldNavigateCells(flag(m_tab));
    else if (sender == m_return)
        CVKeyboardPreferences::setReturnInRowInsertsNewline(flag(m_return));
    else if (sender == m_indent)
        CVKeyboardPreferences::setReturnShouldPossiblyIndent(flag(m_indent));
    else if (sender == m_split)
        CVKeyboardPreferences::setSplitWhenCreatingItem(m_split->isChecked());
    else if (sender == m_binding && m_binding->checkedId() != -1)
        VSNamedStyleList::setNamedStyleKeyBinding(m_binding->checkedId());
    valuesHaveChanged();
}
