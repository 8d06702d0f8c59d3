#include "Varn/AppKit/VAPreferenceController.h"

#include "Varn/AppKit/VAImage.h"
#include "Varn/AppKit/VAPreferenceClient.h"

#include "Platform/AppKit/ToolWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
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
    m_scroll = nullptr;
    m_paneTitle = nullptr;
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
    if (m_list)
        addListItem(*m_entries.back());
}

void VAPreferenceController::addListItem(const Entry &e)
{
    auto *item = new QListWidgetItem(e.title, m_list);
    item->setData(Qt::UserRole, e.identifier);
    if (VAImage *image = e.imageName.isEmpty() ? nullptr : VAImage::imageNamedInBundle(e.imageName))
        item->setIcon(image->icon());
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
    if (m_scroll) {
        // Only the current pane sits in the scroll area, so a short pane is
        // not given the height of a tall one seen before, and each opens at its top.
        QWidget *box = client->controlBox();
        if (m_scroll->widget() != box) {
            if (QWidget *old = m_scroll->takeWidget()) {
                old->hide();
                old->setParent(m_window); // still deleted with the window
            }
            m_scroll->setWidget(box);
            box->show();
            placeButtonsLastInTabOrder();
        }
        fitWindowToPane();
        m_scroll->verticalScrollBar()->setValue(0);
        m_scroll->horizontalScrollBar()->setValue(0);
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->data(Qt::UserRole).toString() == identifier)
                m_list->setCurrentRow(i);
        m_paneTitle->setText(client->title());
    }
    client->becomeCurrentPreferenceClient();
}

void VAPreferenceController::placeButtonsLastInTabOrder()
{
    // A pane put in the window joins the end of its Tab order, after the buttons drawn below it.
    auto *reset = m_window->findChild<QPushButton *>(QStringLiteral("RestoreDefaults"));
    QWidget *last = m_window->previousInFocusChain();
    while (last != m_window && !(last->focusPolicy() & Qt::TabFocus))
        last = last->previousInFocusChain();
    if (reset && last != m_window && last != reset)
        QWidget::setTabOrder(last, reset);
}

void VAPreferenceController::fitWindowToPane()
{
    // As wide as the chosen pane beside a scroll bar, where the screen allows;
    // a taller pane scrolls.
    m_window->layout()->activate();
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    QWidget *pane = m_scroll->widget();
    const int missing = pane->sizeHint().expandedTo(pane->minimumSize()).width() + scrollBar - m_scroll->width();
    if (missing > 0) {
        m_window->resize(m_window->width() + missing, m_window->height());
        if (m_window->isVisible()) // a hidden window is placed when it shows
            platform::keepWindowOnScreen(m_window);
    }
}

QWidget *VAPreferenceController::window()
{
    if (m_window)
        return m_window;
    m_window = platform::makePanelWindow(Qt::Window);
    m_window->setObjectName(QStringLiteral("PreferencesWindow"));
    m_window->setWindowTitle(QCoreApplication::translate("VarnAppKit", "Preferences"));
    auto *outer = new QHBoxLayout(m_window);
    m_list = new QListWidget;
    m_list->setIconSize(QSize(32, 32));
    m_list->setFixedWidth(170);
    m_list->setAccessibleName(QCoreApplication::translate("VarnAppKit", "Panes"));
    for (const auto &e : m_entries)
        addListItem(*e);
    outer->addWidget(m_list);
    auto *right = new QVBoxLayout;
    // The window keeps the application's title; the chosen pane is named here.
    m_paneTitle = new QLabel;
    m_paneTitle->setObjectName(QStringLiteral("PreferencesPaneTitle"));
    QFont heading = m_paneTitle->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    m_paneTitle->setFont(heading);
    right->addWidget(m_paneTitle);
    // A pane taller than the screen scrolls instead of pushing the window off it.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("PreferencesScrollArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab reaches the pane's controls, and the area scrolls to them; no silent stop on the area.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    right->addWidget(m_scroll, 1);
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
    m_window->resize(640, 420);
    // Panes made before the window existed join it now.
    if (VAPreferenceClient *current = m_current) {
        m_current = nullptr;
        setCurrentClientWithIdentifier(current->identifier());
    }
    // Escape and Close (Ctrl+W) close this window, never the document behind it.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto *shortcut = new QShortcut(keys, m_window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_window, [panel = m_window] { platform::closePanelToMainWindow(panel); });
    }
    return m_window;
}

void VAPreferenceController::showPreferencesPanel()
{
    QWidget *w = window();
    if (!m_current && !m_entries.empty())
        setCurrentClientWithIdentifier(m_entries.front()->identifier);
    if (!w->isVisible()) {
        // First shown in the middle of the screen, and never past its edges.
        if (QScreen *screen = w->screen(); screen && !w->testAttribute(Qt::WA_Moved)) {
            const QRect available = screen->availableGeometry();
            const QSize size = w->size().boundedTo(available.size());
            w->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
        }
        platform::keepWindowOnScreen(w);
    }
    w->show();
    w->raise();
    w->activateWindow();
}
