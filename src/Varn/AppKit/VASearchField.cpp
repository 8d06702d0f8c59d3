#include "Varn/AppKit/VASearchField.h"

#include "Varn/AppKit/VAImage.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

VASearchFieldDelegate::~VASearchFieldDelegate() = default;

VASearchField::VASearchField(QWidget *parent) : QLineEdit(parent)
{
    m_menu = new QMenu(this);
    VAImage *magnifier = VAImage::imageNamedInBundle(QStringLiteral("VASearchMagnifier"));
    m_magnifier = addAction(magnifier ? magnifier->icon() : QIcon(), QLineEdit::LeadingPosition);
    // The two buttons show icons only; their texts are what a screen reader says.
    m_magnifier->setText(QCoreApplication::translate("VASearchField", "Search Options"));
    connect(m_magnifier, &QAction::triggered, this, [this] {
        QMenu *menu = searchModeMenu();
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { emit searchRequested(text()); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_immediately)
            emit searchRequested(t);
    });
}

VASearchField::~VASearchField() = default;

void VASearchField::showEvent(QShowEvent *event)
{
    // The clear button's icon comes from the icon theme, whose first lookup
    // reads the theme's index: made when the field is first seen, not when
    // a window that may never open its drawer is built.
    if (!isClearButtonEnabled()) {
        setClearButtonEnabled(true);
        if (auto *clear = findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
            clear->setText(QCoreApplication::translate("VASearchField", "Clear"));
            // Qt only fades the button out over an empty field: a reader found a Clear button that was not drawn.
            clear->setVisible(!text().isEmpty());
            connect(this, &QLineEdit::textChanged, clear, [clear](const QString &t) { clear->setVisible(!t.isEmpty()); });
        }
    }
    QLineEdit::showEvent(event);
}

void VASearchField::addSearchMode(int mode, const QString &title)
{
    m_modes.append({mode, title});
    if (m_modes.size() == 1)
        setSearchMode(mode);
}

void VASearchField::removeAllSearchModes()
{
    m_modes.clear();
    setPlaceholderText(QString());
}

QString VASearchField::searchModeTitle(int mode) const
{
    for (const Mode &m : m_modes)
        if (m.mode == mode)
            return m.title;
    return QString();
}

void VASearchField::setSearchMode(int mode)
{
    m_mode = mode;
    setPlaceholderText(searchModeTitle(mode));
}

void VASearchField::chooseSearchMode(int mode)
{
    setSearchMode(mode);
    if (m_delegate)
        m_delegate->searchFieldDidChooseSearchMode(this, mode);
}

QMenu *VASearchField::searchModeMenu()
{
    m_menu->clear();
    auto *group = new QActionGroup(m_menu);
    for (const Mode &m : m_modes) {
        QAction *action = m_menu->addAction(m.title);
        action->setCheckable(true);
        action->setChecked(m.mode == m_mode);
        action->setData(m.mode);
        group->addAction(action);
        if (m_delegate)
            action->setEnabled(m_delegate->searchFieldValidateMenuItem(this, action));
        const int mode = m.mode;
        connect(action, &QAction::triggered, this, [this, mode] { chooseSearchMode(mode); });
    }
    return m_menu;
}
