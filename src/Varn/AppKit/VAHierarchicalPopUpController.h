#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QMenu;
class QPushButton;

// One entry of a nested pop-up: a choice (with the object it stands for) or,
// with children, a submenu.
struct VAHierarchicalMenuItem {
    QString title;
    QVariant representedObject;
    QList<VAHierarchicalMenuItem> children;
};

// Runs a pop-up button whose menu nests choices in submenus, with the most
// recent choices repeated at the top (under an optional heading), kept in
// the defaults under a key so they survive a restart.
class VAHierarchicalPopUpController : public QObject {
    Q_OBJECT
public:
    explicit VAHierarchicalPopUpController(QPushButton *button, QObject *parent = nullptr);
    ~VAHierarchicalPopUpController() override;

    void setMenuStructure(const QList<VAHierarchicalMenuItem> &structure);
    // count 0 shows no recent choices; an empty key keeps them in memory only.
    void setRecentSelections(const QString &heading, int count, const QString &defaultsKey);
    QList<QVariant> recentSelections() const { return m_recent; }

    QVariant selectedObject() const { return m_selected; }
    // Shows the choice (false when the structure has no such object).
    bool selectItemWithRepresentedObject(const QVariant &object);
    // As if the user chose it: remembered as recent, then the action runs.
    void chooseRepresentedObject(const QVariant &object);
    void setAction(std::function<void(const QVariant &)> action) { m_action = std::move(action); }

    // The menu as it would open now.
    QMenu *menu();

    // Every available text encoding by group (Unicode, Western, ...), each a
    // choice standing for its encoding number.
    static QList<VAHierarchicalMenuItem> buildEncodingPopupMenuStructure();

private:
    const VAHierarchicalMenuItem *find(const QList<VAHierarchicalMenuItem> &items, const QVariant &object) const;
    void fill(QMenu *menu, const QList<VAHierarchicalMenuItem> &items);
    void addChoice(QMenu *menu, const VAHierarchicalMenuItem &item);

    QPointer<QPushButton> m_button;
    QList<VAHierarchicalMenuItem> m_structure;
    QString m_heading;
    int m_recentCount = 0;
    QString m_defaultsKey;
    QList<QVariant> m_recent;
    QVariant m_selected;
    std::function<void(const QVariant &)> m_action;
    QMenu *m_menu = nullptr;
};
