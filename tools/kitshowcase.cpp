// Opens the kit's windows for a look under Xvfb: three toolbars (one per
// display mode), the inspector, the find panel and the preferences; quits by
// itself after the given number of seconds (default 8).
#include "Platform/AppKit/Application.h"
#include "Varn/AppKit/VAContextControl.h"
#include "Varn/AppKit/VAFindPanelController.h"
#include "Varn/AppKit/VAGroupedInspector.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/AppKit/VAPreferenceClient.h"
#include "Varn/AppKit/VAPreferenceController.h"
#include "Varn/AppKit/VASearchField.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/AppKit/VAToolbarConfiguration.h"
#include "Varn/AppKit/VAToolbarItem.h"
#include "Varn/AppKit/VAToolbarWindowController.h"

#include "Extensions/Views/MouseTracking.h"

#include <QApplication>
#include <QMouseEvent>
#include <cstdio>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

namespace {

// Shares one configuration name across its windows while each instance carries its own toolbar
// identifier. Items described in the configuration are left to the base class; this class only
// makes the two that need a custom view.
class Controller : public VAToolbarWindowController {
public:
    // The four names repeat the action strings of the items configured in main, so a new item
    // there needs its action added here too. The handlers are empty: a click on the button changes
    // nothing.
    explicit Controller(QString identifier) : m_identifier(std::move(identifier))
    {
        // Handled here, so the items have a target and show enabled.
        for (const char *action : {"hoist:", "unhoist:", "toggleRulerView:", "toggleSectionsVisibility:"})
            addActionHandler(QLatin1String(action), [](QObject *) {});
    }
    // Must equal the name of the configuration that main registers.
    QString toolbarConfigurationName() const override { return QStringLiteral("Showcase"); }
    QString toolbarIdentifier() const override { return m_identifier; }
    // ActionButton and Search have no entry in the configuration's item list, so they are built
    // here around a live widget. Every other identifier goes to the base class.
    platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &toolbar, const QString &identifier,
                                                                               bool insert) override
    {
        if (identifier == QStringLiteral("ActionButton")) {
            auto *item = new VAToolbarItem(identifier);
            item->setLabel(QStringLiteral("Action"));
            item->setView(new VAContextPopUpButton);
            return item;
        }
        if (identifier == QStringLiteral("Search")) {
            auto *item = new VAToolbarItem(identifier);
            item->setLabel(QStringLiteral("Search"));
            auto *field = new VASearchField;
            field->addSearchMode(0, QStringLiteral("Search All"));
            field->setFixedWidth(160);
            item->setView(field);
            return item;
        }
        return VAToolbarWindowController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(toolbar, identifier, insert);
    }
    // Adds the two hand-made identifiers to the base class's list. Keep them in step with the
    // identifiers tested in the method above.
    QStringList toolbarAllowedItemIdentifiers(platform::Toolbar &toolbar) override
    {
        return VAToolbarWindowController::toolbarAllowedItemIdentifiers(toolbar) << QStringLiteral("ActionButton") << QStringLiteral("Search");
    }

private:
    QString m_identifier;
};

// A form of sample controls that never reflects a selection: inspectObjects is empty, so the
// values stay as built or as the user leaves them. One class serves all three inspectors in main,
// told apart by name, order and the optional text row.
class FormPane : public VAGroupedInspector {
public:
    FormPane(QString name, int order, bool withText) : m_name(std::move(name)), m_order(order), m_withText(withText) {}
    QString inspectorName() const override { return m_name; }
    int defaultDisplayOrderInGroup() const override { return m_order; }
    void inspectObjects(const VAInspectedObjects &) override {}
    // Builds the form on the first call and hands back the same widget afterwards, so edits made
    // in it survive repeated calls.
    QWidget *inspectorView() override
    {
        if (!m_view) {
            m_view = new QWidget;
            auto *form = new QFormLayout(m_view);
            form->addRow(QStringLiteral("Type:"), new QComboBox);
            auto *spin = new QSpinBox;
            spin->setSuffix(QStringLiteral(" pt"));
            form->addRow(QStringLiteral("Spacing:"), spin);
            form->addRow(QStringLiteral("Colour:"), new VAColorWell);
            form->addRow(QString(), new QCheckBox(QStringLiteral("Sort children")));
            if (m_withText)
                form->addRow(QStringLiteral("Prefix:"), new QLineEdit(QStringLiteral("Chapter")));
        }
        return m_view;
    }

private:
    QString m_name;
    int m_order;
    bool m_withText;
    // QPointer becomes null when the widget is destroyed elsewhere, so the next inspectorView call
    // builds a new form instead of returning a dangling pointer.
    QPointer<QWidget> m_view;
};

class GeneralPane : public VAPreferenceClient {
public:
    GeneralPane() : VAPreferenceClient(QStringLiteral("General"), {}) {}

protected:
    // Returns a new box on each call and keeps no pointer to it. The controls are connected to
    // nothing, so changing them stores no setting.
    QWidget *createControlBox() override
    {
        auto *box = new QWidget;
        auto *form = new QFormLayout(box);
        form->addRow(QString(), new QCheckBox(QStringLiteral("Create a new outline at start-up")));
        form->addRow(QString(), new QCheckBox(QStringLiteral("Reopen outlines that were open")));
        form->addRow(QStringLiteral("Autosave every:"), new QSpinBox);
        return box;
    }
};

// With "track": a press in this window prints what the click-or-drag test
// answered, and whether the release still arrived (for xdotool walk-throughs).
class TrackingProbe : public QWidget {
protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        QPointF offset;
        // The answer is printed as a plain number, followed by the offset that the call may fill
        // in; the offset starts at 0, 0.
        const int answer = ext::trackMouseDownUntilMouseMovesOffset(this, *event, QSizeF(3, 3), &offset);
        std::printf("track %d offset %g %g\n", answer, offset.x(), offset.y());
        // Output to a pipe or file is buffered, so without the flush a script reading along would
        // see the line late.
        std::fflush(stdout);
    }
    // Prints only when the release is delivered to this widget, which is what shows whether the
    // tracking call left it in the queue or consumed it.
    void mouseReleaseEvent(QMouseEvent *) override
    {
        std::printf("release\n");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel Kit Showcase"));
    // In seconds: "5" gives a 5000 ms timer below. Text that is not a number converts to 0, which
    // quits as soon as the event loop runs.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    // The word is read from the second argument, so the seconds must be given as well, as in
    // "kitshowcase 20 track". This branch runs its own event loop and returns before any kit
    // window is made.
    if (argc > 2 && QByteArray(argv[2]) == "track") {
        TrackingProbe probe;
        probe.setGeometry(0, 0, 400, 400);
        probe.show();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        return app.exec();
    }

    VAToolbarConfiguration configuration;
    configuration.name = QStringLiteral("Showcase");
    configuration.items = {
        {QStringLiteral("Hoist"), QStringLiteral("Hoist"), QString(), QStringLiteral("Hoist the selected row"), QStringLiteral("Hoist"), QStringLiteral("hoist:"), 0},
        {QStringLiteral("Unhoist"), QStringLiteral("Unhoist"), QString(), QString(), QStringLiteral("Unhoist"), QStringLiteral("unhoist:"), 0},
        {QStringLiteral("ToggleRuler"), QStringLiteral("Ruler"), QString(), QString(), QStringLiteral("ShowRuler"), QStringLiteral("toggleRulerView:"), 0},
        {QStringLiteral("ToggleSections"), QStringLiteral("Sections"), QString(), QString(), QStringLiteral("ToggleSections"), QStringLiteral("toggleSectionsVisibility:"), 0},
    };
    // Six identifiers: four match the items above, while ActionButton and Search are resolved by
    // Controller.
    configuration.defaultItemIdentifiers = {QStringLiteral("ToggleSections"), QStringLiteral("ActionButton"), QStringLiteral("Hoist"),
                                            QStringLiteral("Unhoist"), QStringLiteral("ToggleRuler"), QStringLiteral("Search")};
    // Done before the first Controller is made, so the name it returns already has a configuration
    // behind it.
    VAToolbarConfiguration::registerConfiguration(configuration);

    const std::pair<int, const char *> modes[] = {{platform::Toolbar::DisplayModeIconAndLabel, "Icon and label"},
                                                  {platform::Toolbar::DisplayModeIconOnly, "Icon only"},
                                                  {platform::Toolbar::DisplayModeLabelOnly, "Label only"}};
    // Holds a reference to each controller until main returns; otherwise the loop's own reference
    // would go at the end of each turn.
    std::vector<platform::Ref<Controller>> controllers;
    int y = 10;
    for (const auto &[mode, title] : modes) {
        // The mode number in the identifier keeps the three toolbars distinct although they share
        // a configuration.
        auto controller = platform::make<Controller>(QStringLiteral("Showcase %1").arg(mode));
        QMainWindow *window = controller->window();
        controller->toolbar()->setDisplayMode(mode);
        window->setWindowTitle(QString::fromLatin1(title));
        window->setCentralWidget(new QPlainTextEdit(QStringLiteral("Display mode %1: %2").arg(mode).arg(QLatin1String(title))));
        // y runs 10, 210, 410, so the contents start at 40, 240 and 440. With a height of 150 that
        // leaves 50 pixels between windows for the title bar.
        window->setGeometry(10, y + 30, 620, 150);
        window->show();
        y += 200;
        controllers.push_back(std::move(controller));
    }

    VAInspectorRegistry *inspectors = VAInspectorRegistry::sharedInspector();
    inspectors->registerInspector(std::make_unique<FormPane>(QStringLiteral("Row"), 10, true));
    inspectors->registerInspector(std::make_unique<FormPane>(QStringLiteral("Column Type"), 20, false));
    inspectors->registerInspector(std::make_unique<FormPane>(QStringLiteral("Document"), 30, false));
    // Finds the pane by the name it was registered under, so the two strings must match. It leaves
    // one collapsed group to look at beside the expanded ones.
    inspectors->setInspectorExpanded(QStringLiteral("Column Type"), false);
    inspectors->showInspector();
    // The toolbar windows end at x = 630, so 660 clears them; the bottom edge at 560 stays above
    // the preferences window at 600.
    inspectors->window()->setGeometry(660, 40, 300, 520);

    VAFindPanelController *find = VAFindPanelController::sharedFindPanelController();
    find->setFindString(QStringLiteral("outline"));
    find->setReplaceString(QStringLiteral("plan"));
    find->showFindPanel();
    // Below the third toolbar window, whose contents end at 590. Only the position is set; the
    // panel keeps its own size.
    find->panel()->move(10, 640);

    VAPreferenceController *preferences = VAPreferenceController::sharedPreferenceController();
    // Registers a factory rather than a pane, leaving it to the controller when to create one.
    preferences->registerClient(QStringLiteral("General"), QStringLiteral("General"), QStringLiteral("Hoist"),
                                [] { return std::make_unique<GeneralPane>(); });
    preferences->showPreferencesPanel();
    preferences->window()->setGeometry(660, 600, 600, 260);

    // Started after all windows are set up, so the time spent building them is not taken from the
    // viewing time.
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
