#pragma once

#include <QToolButton>

class QMenu;

// Who gives an action button its menu: the button's delegate, or for the
// toolbar's action item the window's first responder or one of its ancestors.
class VAContextControlDelegate {
public:
    virtual ~VAContextControlDelegate();
    // The menu for the control (none: nothing to show). The delegate keeps it.
    virtual QMenu *menuForContextControl(QWidget *control) = 0;
    // The view the menu's actions act on (none: the first responder).
    virtual QWidget *targetViewForContextControl(QWidget *) { return nullptr; }
};

// The context menu of the view or its nearest ancestor that gives one.
QMenu *VAContextControlGetMenu(QWidget *view);

// A small button with the action gear that pops up its delegate's menu.
class VAContextButton : public QToolButton {
    Q_OBJECT
public:
    explicit VAContextButton(QWidget *parent = nullptr);
    ~VAContextButton() override;
    VAContextControlDelegate *delegate() const { return m_delegate; }
    void setDelegate(VAContextControlDelegate *delegate) { m_delegate = delegate; }
    // The delegate's menu, else the first responder's; none when neither has one.
    QMenu *locateActionMenu();
    void showActionMenu();

private:
    VAContextControlDelegate *m_delegate = nullptr;
};

// The pull-down of the toolbar's action item: its menu is found afresh each
// time it opens (VAContextControlGetMenu on the main window's first responder
// unless a delegate gives one).
class VAContextPopUpButton : public VAContextButton {
    Q_OBJECT
public:
    explicit VAContextPopUpButton(QWidget *parent = nullptr);
    ~VAContextPopUpButton() override;
    void setSmallControlSize(bool small);
};
