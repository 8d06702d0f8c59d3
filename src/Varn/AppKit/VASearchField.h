#pragma once

#include <QLineEdit>
#include <QList>

class QAction;
class QMenu;
class VASearchField;

class VASearchFieldDelegate {
public:
    virtual ~VASearchFieldDelegate();
    virtual void searchFieldDidChooseSearchMode(VASearchField *field, int mode) = 0;
    // Enables (and may retitle or check) a mode's menu item before it shows.
    virtual bool searchFieldValidateMenuItem(VASearchField *, QAction *) { return true; }
};

// A search field with numbered search modes chosen from the magnifier's menu;
// the chosen mode's title shows as the placeholder. Return (or a change, when
// sending continuously) emits `searchRequested`.
class VASearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit VASearchField(QWidget *parent = nullptr);
    ~VASearchField() override;

    VASearchFieldDelegate *delegate() const { return m_delegate; }
    void setDelegate(VASearchFieldDelegate *delegate) { m_delegate = delegate; }

    void addSearchMode(int mode, const QString &title);
    void removeAllSearchModes();
    int searchMode() const { return m_mode; }
    // Shows the mode (without telling the delegate).
    void setSearchMode(int mode);
    // As if the user picked the mode from the menu.
    void chooseSearchMode(int mode);
    QString searchModeTitle(int mode) const;
    // The mode menu, validated by the delegate as it would be before showing.
    QMenu *searchModeMenu();

    void setSendsSearchStringImmediately(bool immediately) { m_immediately = immediately; }

signals:
    void searchRequested(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Mode {
        int mode;
        QString title;
    };
    VASearchFieldDelegate *m_delegate = nullptr;
    QList<Mode> m_modes;
    int m_mode = 0;
    bool m_immediately = false;
    QMenu *m_menu = nullptr;
    QAction *m_magnifier = nullptr;
};
