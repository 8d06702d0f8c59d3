#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QListWidget;
class QScrollArea;
class QWidget;
class VAPreferenceClient;

// The Preferences window: a list of panes and the current pane's controls.
// Panes are registered by identifier with a function that makes them; a
// pane is made the first time anyone asks for it, whether or not the window
// was ever shown (other code asks panes for their settings).
class VAPreferenceController : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<VAPreferenceClient>()>;

    static VAPreferenceController *sharedPreferenceController();
    VAPreferenceController();
    ~VAPreferenceController() override;

    // Panes are listed in the order they were registered; registering an
    // identifier again replaces its factory (a made pane stays).
    void registerClient(const QString &identifier, const QString &title, const QString &imageName, Factory factory);
    QStringList clientIdentifiers() const;
    bool isClientLoaded(const QString &identifier) const;
    // Makes the pane when needed; none for an unknown identifier.
    VAPreferenceClient *clientWithIdentifier(const QString &identifier);
    VAPreferenceClient *currentClient() const { return m_current; }
    // Makes the pane current: the old one resigns, the new one becomes
    // current and shows its values.
    void setCurrentClientWithIdentifier(const QString &identifier);

    // The window, made on first use; shown by showPreferencesPanel.
    QWidget *window();
    QWidget *windowIfLoaded() const { return m_window; }
    void showPreferencesPanel();

    // Forgets every pane and registration (tests).
    void reset();

private:
    struct Entry {
        QString identifier;
        QString title;
        QString imageName;
        Factory factory;
        std::unique_ptr<VAPreferenceClient> client;
    };
    Entry *entry(const QString &identifier);
    void addListItem(const Entry &entry);
    void fitWindowToPane();
    void placeButtonsLastInTabOrder();

    std::vector<std::unique_ptr<Entry>> m_entries;
    VAPreferenceClient *m_current = nullptr;
    QPointer<QWidget> m_window;
    QListWidget *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_paneTitle = nullptr;
};
