#include "Varn/AppKit/VAPreferenceController.h"

#include "Varn/AppKit/VAImage.h"
#include "Varn/AppKit/VAPreferenceClient.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

VAPreferenceController *VAPreferenceController::sharedPreferenceController()
{
    static VAPreferenceController *shared = new VAPreferenceController;
    return shared;
}

VAPreferenceController::VAPreferenceController() = default;

VAPreferenceController::~VAPreferenceController() { reset(); }

void VAPreferenceController::reset()
{
    m_current = nullptr;
    delete m_window.data();
    m_list = nullptr;
    m_stack = nullptr;
    m_entries.clear();
}

VAPreferenceController::Entry *VAPreferenceController::entry(const QString &identifier)
{
    for (auto &e : m_entries)
        if (e->identifier == identifier)
            return e.get();
    return nullptr;
}

void VAPreferenceController::registerClient(const QString &identifier, const QString &title, const QString &imageName,
                                            Factory factory)
{
    if (Entry *existing = entry(identifier)) {
        existing->factory = std::move(factory);
        return;
    }
    auto e = std::make_unique<Entry>();
    e->identifier = identifier;
    e->title = title;
    e->imageName = imageName;
    e->factory = std::move(factory);
    m_entries.push_back(std::move(e));
    if (m_list) {
        auto *item = new QListWidgetItem(title, m_list);
        item->setData(Qt::UserRole, identifier);
    }
}

QStringList VAPreferenceController::clientIdentifiers() const
{
    QStringList ids;
    for (const auto &e : m_entries)
        ids.append(e->identifier);
    return ids;
}

bool VAPreferenceController::isClientLoaded(const QString &identifier) const
{
    for (const auto &e : m_entries)
        if (e->identifier == identifier)
            return e->client != nullptr;
    return false;
}

VAPreferenceClient *VAPreferenceController::clientWithIdentifier(const QString &identifier)
{
    Entry *e = entry(identifier);
    if (!e)
        return nullptr;
    if (!e->client && e->factory) {
        e->client = e->factory();
        if (e->client)
            e->client->m_identifier = identifier;
    }
    return e->client.get();
}

void VAPreferenceController::setCurrentClientWithIdentifier(const QString &identifier)
{
    VAPreferenceClient *client = clientWithIdentifier(identifier);
    if (!client || client == m_current)
        return;
    if (m_current)
        m_current->resignCurrentPreferenceClient();
    m_current = client;
    if (m_stack) {
        QWidget *box = client->controlBox();
        if (m_stack->indexOf(box) < 0)
            m_stack->addWidget(box);
        m_stack->setCurrentWidget(box);
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->data(Qt::UserRole).toString() == identifier)
                m_list->setCurrentRow(i);
        m_window->setWindowTitle(client->title());
    }
    client->becomeCurrentPreferenceClient();
}

QWidget *VAPreferenceController::window()
{
    if (m_window)
        return m_window;
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("PreferencesWindow"));
    m_window->setWindowTitle(QCoreApplication::translate("VarnAppKit", "Preferences"));
    auto *outer = new QHBoxLayout(m_window);
    m_list = new QListWidget;
    m_list->setIconSize(QSize(32, 32));
    m_list->setFixedWidth(150);
    for (const auto &e : m_entries) {
        auto *item = new QListWidgetItem(e->title, m_list);
        item->setData(Qt::UserRole, e->identifier);
        if (VAImage *image = e->imageName.isEmpty() ? nullptr : VAImage::imageNamedInBundle(e->imageName))
            item->setIcon(image->icon());
    }
    outer->addWidget(m_list);
    auto *right = new QVBoxLayout;
    m_stack = new QStackedWidget;
    // A pane taller than the screen scrolls instead of pushing the window off it.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("PreferencesScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_stack);
    right->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *reset = new QPushButton(QCoreApplication::translate("VarnAppKit", "Restore Defaults"));
    reset->setObjectName(QStringLiteral("RestoreDefaults"));
    buttons->addWidget(reset);
    right->addLayout(buttons);
    outer->addLayout(right, 1);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            setCurrentClientWithIdentifier(item->data(Qt::UserRole).toString());
    });
    connect(reset, &QPushButton::clicked, this, [this, reset] {
        if (m_current)
            m_current->restoreDefaults(reset);
    });
    // Panes made before the window existed join it now.
    if (VAPreferenceClient *current = m_current) {
        m_current = nullptr;
        setCurrentClientWithIdentifier(current->identifier());
    }
    // Escape and Close (Ctrl+W) close this window, never the document behind it.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto *shortcut = new QShortcut(keys, m_window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_window, &QWidget::close);
    }
    m_window->resize(640, 420);
    return m_window;
}

void VAPreferenceController::showPreferencesPanel()
{
    QWidget *w = window();
    if (!m_current && !m_entries.empty())
        setCurrentClientWithIdentifier(m_entries.front()->identifier);
    if (QScreen *screen = w->screen()) {
        const QRect available = screen->availableGeometry();
        w->resize(w->size().boundedTo(available.size() - QSize(0, 40)));
    }
    w->show();
    w->raise();
    w->activateWindow();
}
