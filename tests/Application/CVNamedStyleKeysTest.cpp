// The keys of named styles in a real document window with the program's
// menus: with either binding, a named style's key applies that style even
// where a menu item has the same key equivalent.
#include "WindowedDocumentFixture.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

using platform::Ref;

// Every test starts with a two-row document, ten named styles to match the ten digit keys, and an
// active window whose menu bar is the program's own. The entry at index i of `named` is "Style
// i+1".
class NamedStyleKeysTest : public doctest::WindowedDocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        installController(true);
        doc = newDocument({QStringLiteral("Plan"), QStringLiteral("Relax")});
        VSStyleContext *context = doc->outline()->styleContext();
        {
            // Undo registration is off while the styles are made, so the set-up leaves no steps on
            // the document's undo manager.
            platform::UndoManager::DisabledRegistration off(doc->undoManager());
            for (int i = 0; i < 10; ++i) {
                auto pattern = platform::make<VSStyle>(context);
                // Each pattern gets its own font size, from 20 for Style 1 to 29 for Style 10, so
                // no two styles are alike.
                pattern->setValueForAttribute(QVariant(double(20 + i)), VSFontSizeStyleAttribute);
                named.append(context->namedStyleList()
                                 ->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("Style %1").arg(i + 1),
                                                                                  pattern.get(), QString(), true, -1)
                                 .get());
            }
        }
        // The binding is a static setting that outlives the test, so the value found here is kept
        // for TearDown to put back.
        binding = VSNamedStyleList::namedStyleKeyBinding();
        ASSERT_NO_FATAL_FAILURE(showWindow(800, 500, true));
        // Later checks compare QApplication::activeWindow() with this window, so it has to be the
        // active one before any key is sent.
        QApplication::setActiveWindow(window->window());
        settle();
    }
    void TearDown() override
    {
        VSNamedStyleList::setNamedStyleKeyBinding(binding);
        WindowedDocumentFixture::TearDown();
    }
    // Every key equivalent of the menu bar, with the item's path.
    QMap<QKeySequence, QString> menuKeys() const
    {
        // Two items with the same key leave one entry, because QMap::insert replaces the path
        // stored before.
        QMap<QKeySequence, QString> keys;
        // A std::function rather than a plain lambda, because the walk calls itself for each
        // submenu.
        std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &path) {
            for (QAction *action : menu->actions()) {
                const QString itemPath = path + QStringLiteral(" > ") + action->text().remove(QLatin1Char('&'));
                if (action->menu())
                    walk(action->menu(), itemPath);
                else if (!action->shortcut().isEmpty())
                    keys.insert(action->shortcut(), itemPath);
            }
        };
        auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
        for (QAction *top : mainWindow->menuBar()->actions())
            if (top->menu())
                walk(top->menu(), top->text().remove(QLatin1Char('&')));
        return keys;
    }
    CVItem *row() const { return doc->outline()->rootItem()->firstChild(); }

    QList<VSNamedStyle *> named;
    int binding = 0;
};

TEST_F(NamedStyleKeysTest, ANamedStylesKeyWinsOverTheMenuItemWithTheSameKey)
{
    struct Binding {
        const char *name;
        int binding;
        Qt::KeyboardModifiers modifiers;
        QKeySequence clash; // a menu item the binding's keys meet
    };
    const Binding bindings[] = {
        {"Ctrl+Alt+digit", VSNamedStyleList::CommandOptionDigitKeyBinding, Qt::ControlModifier | Qt::AltModifier,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9)},
        {"Ctrl+digit", VSNamedStyleList::CommandDigitKeyBinding, Qt::ControlModifier, QKeySequence(Qt::CTRL | Qt::Key_2)},
    };
    const QMap<QKeySequence, QString> keys = menuKeys();
    for (const Binding &b : bindings) {
        SCOPED_TRACE(b.name);
        VSNamedStyleList::setNamedStyleKeyBinding(b.binding);
        // Without a clashing item the loop below might match nothing and the test would pass
        // without pressing a key.
        ASSERT_TRUE(keys.contains(b.clash)) << "a menu item shares a named style's key";
        // Every menu item whose key is one of this binding's named-style keys.
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QKeyCombination combination = it.key()[0];
            const int key = int(combination.key());
            // What remains is a single stroke of a digit with exactly the binding's modifiers:
            // under Ctrl+digit, Ctrl+2 stays while Ctrl+Alt+9 is skipped.
            if (it.key().count() != 1 || combination.keyboardModifiers() != b.modifiers || key < Qt::Key_0 || key > Qt::Key_9)
                continue;
            SCOPED_TRACE(it.value().toStdString());
            // Digit 1 stands for the first style and 0 for the tenth: Key_2 gives index 1, "Style
            // 2", and Key_0 gives index 9, "Style 10".
            const int index = key == Qt::Key_0 ? 9 : key - Qt::Key_1;
            {
                platform::UndoManager::DisabledRegistration off(doc->undoManager());
                // The row's inherited styles are cleared before each key, so a style applied in an
                // earlier round cannot satisfy the check.
                row()->style()->setInheritedStyles({});
            }
            view->setSelectedItem(row());
            view->setFocus();
            settle();
            ASSERT_TRUE(view->hasFocus());
            // Kept to show that the key did not also run a menu command that expands or collapses
            // the row.
            const bool expanded = row()->isExpanded();
            QTest::keyClick(view, Qt::Key(key), b.modifiers);
            settle();
            const VSStyle::StyleList inherited = row()->style()->inheritedStyles();
            // The applied style is looked for at the end of the inherited list, and compared by
            // identity rather than by name.
            EXPECT_TRUE(!inherited.isEmpty() && inherited.last().get() == named[index])
                << "the row takes style " << index + 1;
            EXPECT_EQ(row()->isExpanded(), expanded);
            EXPECT_EQ(QApplication::activeWindow(), window->window()) << "no panel came up";
        }
    }
}

} // namespace
