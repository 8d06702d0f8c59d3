/*
 * Keeps one menu in step with a nested list of choices and a short list of recent ones, and
 * reports what is chosen. A click on a choice goes through chooseRepresentedObject, which selects
 * it, moves it to the front of the recents, stores them and then runs the action. Those steps
 * change only members and the button's text, because the menu is refilled from the members
 * whenever it is about to open. The structure has to be set before the recents, since
 * setRecentSelections drops the ones the structure lacks.
 */
#include "Varn/AppKit/VAHierarchicalPopUpController.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QMenu>
#include <QPushButton>

VAHierarchicalPopUpController::VAHierarchicalPopUpController(QPushButton *button, QObject *parent)
    : QObject(parent), m_button(button)
{
    m_menu = new QMenu(button);
    if (m_button) {
        m_button->setMenu(m_menu);
        connect(m_menu, &QMenu::aboutToShow, this, [this] { menu(); });
    }
}

VAHierarchicalPopUpController::~VAHierarchicalPopUpController() = default;

void VAHierarchicalPopUpController::setMenuStructure(const QList<VAHierarchicalMenuItem> &structure)
{
    m_structure = structure;
    menu();
}

void VAHierarchicalPopUpController::setRecentSelections(const QString &heading, int count, const QString &defaultsKey)
{
    m_heading = heading;
    m_recentCount = std::max(0, count);
    m_defaultsKey = defaultsKey;
    m_recent.clear();
    if (!m_defaultsKey.isEmpty())
        m_recent = platform::UserDefaults::standardUserDefaults().objectForKey(m_defaultsKey).toList();
    // Choices that are no longer offered are forgotten.
    m_recent.erase(std::remove_if(m_recent.begin(), m_recent.end(),
                                  [this](const QVariant &v) { return !find(m_structure, v); }),
                   m_recent.end());
    // Trimmed after the filtering, so a choice no longer offered takes up no place: with a count
    // of 2 and A, B, C saved where A is gone, B and C stay.
    while (m_recent.size() > m_recentCount)
        m_recent.removeLast();
    menu();
}

const VAHierarchicalMenuItem *VAHierarchicalPopUpController::find(const QList<VAHierarchicalMenuItem> &items,
                                                                 const QVariant &object) const
{
    for (const VAHierarchicalMenuItem &item : items) {
        // Only entries without children match, so a submenu is never taken for a choice. Where two
        // choices stand for equal objects, the first one in depth-first order wins.
        if (item.children.isEmpty() && item.representedObject == object)
            return &item;
        if (const VAHierarchicalMenuItem *inner = find(item.children, object))
            return inner;
    }
    return nullptr;
}

bool VAHierarchicalPopUpController::selectItemWithRepresentedObject(const QVariant &object)
{
    const VAHierarchicalMenuItem *item = find(m_structure, object);
    if (!item)
        return false;
    m_selected = object;
    if (m_button)
        m_button->setText(item->title);
    return true;
}

void VAHierarchicalPopUpController::chooseRepresentedObject(const QVariant &object)
{
    if (!selectItemWithRepresentedObject(object))
        return;
    if (m_recentCount > 0) {
        // Taking out the old entry first keeps each recent choice unique: A, B, C with C chosen
        // again becomes C, A, B.
        m_recent.removeAll(object);
        m_recent.prepend(object);
        while (m_recent.size() > m_recentCount)
            m_recent.removeLast();
        if (!m_defaultsKey.isEmpty())
            platform::UserDefaults::standardUserDefaults().setObjectForKey(QVariant(m_recent), m_defaultsKey);
    }
    // Runs last, so an action that asks for selectedObject or recentSelections already sees the
    // new choice.
    if (m_action)
        m_action(object);
}

void VAHierarchicalPopUpController::addChoice(QMenu *menu, const VAHierarchicalMenuItem &item)
{
    QAction *action = menu->addAction(item.title);
    action->setCheckable(true);
    // The isValid test matters before anything is selected: an item with an empty variant would
    // otherwise equal the empty selection and be checked.
    action->setChecked(item.representedObject == m_selected && m_selected.isValid());
    action->setData(item.representedObject);
    const QVariant object = item.representedObject;
    connect(action, &QAction::triggered, this, [this, object] { chooseRepresentedObject(object); });
}

void VAHierarchicalPopUpController::fill(QMenu *menu, const QList<VAHierarchicalMenuItem> &items)
{
    for (const VAHierarchicalMenuItem &item : items) {
        if (item.children.isEmpty())
            addChoice(menu, item);
        else
            fill(menu->addMenu(item.title), item.children);
    }
}

QMenu *VAHierarchicalPopUpController::menu()
{
    m_menu->clear();
    if (!m_recent.isEmpty()) {
        if (!m_heading.isEmpty())
            m_menu->addSection(m_heading);
        for (const QVariant &object : m_recent)
            if (const VAHierarchicalMenuItem *item = find(m_structure, object))
                addChoice(m_menu, *item);
        m_menu->addSeparator();
    }
    fill(m_menu, m_structure);
    return m_menu;
}
