#pragma once

#include <QFileDialog>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// The base of the open and save panels: Qt's own widget file dialog (the same
// on every desktop), in which a package folder ("Plans.cv3/") behaves as one
// file: it shows a file's icon, and entering it selects it instead.
//
// runModal() runs the panel in its own loop; beginSheetForWindow() runs it
// window-modal with open() and answers through the completion. Tests answer in
// the user's place through a driver. Make panels through PanelFactory so that
// the application's subclasses are used everywhere.
class Panel : public QFileDialog {
    Q_OBJECT
public:
    enum Return { CancelButton = 0, OKButton = 1 };

    explicit Panel(QWidget *parent = nullptr);
    ~Panel() override;

    // Folder extensions (without the dot) that are packages, process-wide.
    static void setPackageExtensions(const QStringList &extensions);
    static QStringList packageExtensions();
    // An existing folder whose extension is a package extension.
    static bool isPackagePath(const QString &path);
    // Called on the main thread for each file a panel's list takes in: a
    // folder of many thousands keeps it busy for seconds at a time (a signal
    // to answer meanwhile rather than once the list is whole).
    using WhileListing = void (*)();
    static void setWhileListing(WhileListing call);

    QString directoryPath() const;
    void setDirectoryPath(const QString &path);

    // What the user chose, once the panel ended with OKButton.
    QStringList filenames() const { return m_filenames; }
    QString filename() const { return m_filenames.value(0); }

    int runModal();
    void beginSheetForWindow(QWidget *window, std::function<void(int)> completion);

    // Takes the ended panel down and deletes it once the window system has
    // taken down its windows (its pop-ups too). Keys typed straight after the
    // answer reach those windows before they go; deleted at once, the panel
    // would take them with it, and they go on from there instead (to the
    // window the answer opens, as the application passes them on).
    void deleteOnceClosed();
    // Answered while nothing else of ours shows, it stays up until another
    // window of ours has the focus (see runModal).
    static bool isKeptAfterAnswer(const QWidget *window);

    // A driver answers a panel in the user's place. It sees the prepared
    // panel and answers a code and either the chosen paths or, for a save
    // panel, the name typed (which then goes through the panel's own rules).
    struct Answer {
        int code = CancelButton;
        QStringList filenames;
        QString typedName;
    };
    using Driver = std::function<std::optional<Answer>(Panel &)>;
    static Driver setDriver(Driver driver);

protected:
    void accept() override;
    // Hides the panel rather than closing it: a closed window is gone from
    // the window system at once, and the keys typed ahead of that with it.
    void done(int result) override;
    void hideEvent(QHideEvent *event) override;
    // The chosen paths for an accept, or nothing to let the dialog go on
    // (into a folder, or asking to replace a file).
    virtual std::optional<QStringList> acceptedFilenames() = 0;
    // A package entered by double-click or by typing its path.
    virtual void packageEntered(const QString &path) = 0;
    // Applies a driver's answer; false when it cannot stand.
    virtual bool takeAnswer(const Answer &answer);
    void finishWith(const QStringList &filenames);

private:
    std::optional<int> answerFromDriver();
    QList<QWidget *> panelWindows();
    void directoryWasEntered(const QString &path);
    void releaseKept();

    QStringList m_filenames;
    bool m_redirecting = false;
    // Running modally or as a sheet: its answer is awaited.
    bool m_running = false;
    // The loop of a run that keeps the panel up after the answer, whether it
    // is so kept, and whether it goes for good once let go.
    class QEventLoop *m_keepingLoop = nullptr;
    bool m_keptAfterAnswer = false;
    bool m_deleteWhenReleased = false;
    friend class KeptPanelFocusFilter;
};

} // namespace platform
