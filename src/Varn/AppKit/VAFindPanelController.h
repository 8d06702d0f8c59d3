#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "Platform/Foundation/RefCounted.h"

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
class VAFindControllerTarget;
class VAFindPattern;

// The one shared, non-modal find panel. Its search string is the find
// pasteboard's, so Ctrl+E (use the selection) and Ctrl+G (find again) work
// without the panel and agree with other windows. It drives the target the
// main window's responder chain names (VAFindControllerTargetProvider, or a
// responder that is itself a target).
class VAFindPanelController : public QObject {
    Q_OBJECT
public:
    static VAFindPanelController *sharedFindPanelController();
    VAFindPanelController();
    ~VAFindPanelController() override;

    QWidget *panel();
    QWidget *panelIfLoaded() const { return m_panel; }
    void showFindPanel();

    QString findString() const;
    // Also puts it on the find pasteboard.
    void setFindString(const QString &string);
    QString replaceString() const;
    void setReplaceString(const QString &string);
    bool ignoreCase() const { return m_ignoreCase; }
    void setIgnoreCase(bool ignore);
    bool wholeWord() const { return m_wholeWord; }
    void setWholeWord(bool whole);

    // The commands; false when nothing was found or there is no target.
    bool findNext();
    bool findPrevious();
    void replace();
    bool replaceAndFind();
    void replaceAll();
    void useSelectionForFind();
    // The message under the fields ("Not found"); empty after a success.
    QString statusText() const { return m_status; }

    // The menus' one find action: the sender's tag picks the command, with
    // the old platform's numbers (1 show the panel, 2 next, 3 previous,
    // 4 replace all, 5 replace, 6 replace and find, 7 use the selection).
    enum FindPanelAction { ShowFindPanel = 1, Next = 2, Previous = 3, ReplaceAll = 4, Replace = 5, ReplaceAndFind = 6, SetFindString = 7 };
    void performFindPanelAction(QObject *sender);
    void performFindPanelActionWithTag(int tag);

    // Menu items: Find... (Ctrl+F), Find Next (Ctrl+G), Find Previous
    // (Ctrl+Shift+G), Use Selection for Find (Ctrl+E).
    QList<QAction *> findMenuActions(QObject *parent);

    // Where the target comes from (tests); none: the main window's chain.
    void setTargetResolver(std::function<VAFindControllerTarget *()> resolver) { m_resolver = std::move(resolver); }
    VAFindControllerTarget *currentTarget() const;

private:
    bool find(bool backwards);
    platform::Ref<VAFindPattern> makePattern(bool backwards) const;
    void setStatus(const QString &status);
    void syncFieldsFromPasteboard();

    bool m_ignoreCase = true;
    bool m_wholeWord = false;
    QString m_replace;
    QString m_status;
    std::function<VAFindControllerTarget *()> m_resolver;
    QPointer<QWidget> m_panel;
    QLineEdit *m_findField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QCheckBox *m_ignoreCaseBox = nullptr;
    QCheckBox *m_wholeWordBox = nullptr;
    QLabel *m_statusLabel = nullptr;
};
