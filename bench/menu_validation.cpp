// Validating the Edit and Format menus of a document window on a
// 100,000-row outline: with 10,000 rows selected against one row selected,
// so a large selection does not make opening a menu slow.
#include "FlatWindow.h"
#include "BenchUtil.h"

#include "Application/CVDocument.h"
#include "Application/CVMainMenu.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>
#include <vector>

namespace {

// Times how long the application takes to validate the commands of two menus while one window
// shows a large flat outline. Window opens the document, makes its outline view the focus widget
// and gathers the commands from the menu descriptions. The benchmark then selects the asked number
// of rows and validates the whole list again and again. Both selection sizes use the same window,
// so only the selection differs between them.
constexpr int RowCount = 100000;

// Flattens the menus depth first: an entry with a submenu gives its children and not itself, and
// one with neither submenu nor action is left out. It only appends, so several menus can fill one
// list.
void collect(const QList<platform::MenuItemDescription> &items, std::vector<std::unique_ptr<platform::MenuItem>> &out)
{
    for (const platform::MenuItemDescription &d : items) {
        if (d.submenu)
            collect(d.submenu->items, out);
        else if (!d.action.isEmpty())
            out.push_back(std::make_unique<platform::MenuItem>(d.title, d.action));
    }
}

struct Window {
    Window()
    {
        document = bench::flatDocument(RowCount, [](int i) { return QStringLiteral("Row %1").arg(i); });
        controller = bench::offscreenWindow(document.get(), QSize(720, 480));
        controller->outlineView()->layoutCells();
        platform::Application::shared()->setFocusWidgetOverride(controller->outlineView());
        for (const platform::MenuDescription &menu : CVMainMenu::description(nullptr))
            if (menu.identifier == QLatin1String("Edit") || menu.identifier == QLatin1String("Format"))
                collect(menu.items, items);
    }
    ~Window()
    {
        // The override points at a view of this document's window, so it is cleared before the
        // document closes.
        platform::Application::shared()->setFocusWidgetOverride(nullptr);
        document->close();
    }
    void select(int count)
    {
        CVOutlineView::ItemList selected;
        // With 10,000 rows the step is 10, giving rows 0, 10 and so on to 99,990; with one row it
        // is row 0. A count above RowCount would make the step 0 and pick row 0 every time.
        const auto &children = document->outline()->rootItem()->children();
        // Spread over the outline, as a find or a drag selection might leave it.
        for (int i = 0; i < count; ++i)
            selected.append(children[size_t(i) * size_t(RowCount / count)].get());
        controller->outlineView()->setSelectedItems(selected);
    }
    int validateAll()
    {
        int enabled = 0;
        for (const auto &item : items)
            enabled += platform::Application::shared()->validateItem(*item) ? 1 : 0;
        return enabled;
    }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
    std::vector<std::unique_ptr<platform::MenuItem>> items;
};

// Made on first use, gone before the widget system goes.
std::unique_ptr<Window> g_window;

Window &window()
{
    if (!g_window)
        g_window = std::make_unique<Window>();
    return *g_window;
}

void BM_ValidateMenus(benchmark::State &state)
{
    // Making the window and selecting the rows both come before the loop, so neither is timed.
    Window &w = window();
    w.select(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(w.validateAll());
    state.counters["items"] = double(w.items.size());
}
BENCHMARK(BM_ValidateMenus)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::StartupHooks::run();
    const int result = bench::runWithRatios(
        &argc, argv, {{"Edit and Format menus, 10,000 rows selected vs one", "BM_ValidateMenus/10000", "BM_ValidateMenus/1"}});
    // The global would outlive app, which ends when main returns, so the window is let go here and
    // the result is kept aside until then.
    g_window.reset();
    return result;
}
