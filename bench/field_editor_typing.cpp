// Typing a thousand characters and blanks into the outline's field editor on
// a rich cell text (styled runs, the system's layout manager, URL checks at
// every blank), against the same keys typed into a bare platform text view.
#include "BenchUtil.h"

#include "Editing/CVOutlineFieldEditor.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QApplication>
#include <QKeyEvent>

using namespace platform;

namespace {

constexpr int KeyCount = 1000;

// Words of five letters and a blank, as people type.
void typeInto(QWidget *view)
{
    for (int i = 0; i < KeyCount; ++i) {
        // True for i = 5, 11 and so on up to 995: 166 blanks and 834 letters in 1,000 keys.
        const bool blank = i % 6 == 5;
        // Goes on counting through the blanks, so the text begins "abcde ghijk mnopq".
        const int letter = i % 26;
        const int key = blank ? Qt::Key_Space : Qt::Key_A + letter;
        const QString text = blank ? QStringLiteral(" ") : QString(QChar(u'a' + letter));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // sendEvent returns only when the view has handled the key, so the work falls inside the
        // timed stretch and the event can live on the stack.
        QCoreApplication::sendEvent(view, &press);
    }
}

struct Undo {
    Ref<UndoManager> manager = make<UndoManager>();
    // No event loop runs between the keys, so groups are not left to events; the benchmarks open
    // and close them by hand.
    Undo() { manager->setGroupsByEvent(false); }
    ~Undo() { manager->removeAllActions(); }
};

void BM_TypeIntoFieldEditorOnRichCell(benchmark::State &state)
{
    // Declared first and so destroyed last, after the editor and styles that use its manager.
    Undo undo;
    auto context = make<VSStyleContext>(undo.manager.get(), nullptr, QStringLiteral("namedStyles"), nullptr);
    auto base = make<VSStyle>(context.get());
    base->setValueForAttribute(QStringLiteral("DejaVu Sans"), VSFontFamilyNameStyleAttribute);
    base->setValueForAttribute(12.0, VSFontSizeStyleAttribute);
    CVOutlineFieldEditor editor;
    editor.setFieldEditor(true);
    editor.setRichText(true);
    editor.setImportsGraphics(true);
    editor.setVerticallyResizable(true);
    // The same size as the bare view, so both wrap their lines at the same width.
    editor.resize(240, 40);
    for (auto _ : state) {
        state.PauseTiming();
        auto text = make<CVTextStorage>(QStringLiteral("Review the draft "), base.get(), nullptr);
        // The range covers "Review", giving the text two styled runs before the typing starts.
        text->setValueForAttributeRange(9.0, VSFontWeightStyleAttribute, Range(0, 6));
        text->setUndoManager(undo.manager.get());
        editor.replaceTextStorage(text.get());
        // An empty selection at 17, the end of the text, so typing appends.
        editor.setSelectedRange(Range(text->length(), 0));
        // One group takes in all the keys of a pass.
        undo.manager->beginUndoGrouping();
        state.ResumeTiming();
        typeInto(&editor);
        state.PauseTiming();
        // Untimed cleanup, in this order: the group is closed before its actions are dropped, and
        // the editor then lets go of the typed text so the next pass starts afresh.
        undo.manager->endUndoGrouping();
        undo.manager->removeAllActions();
        editor.replaceTextStorage(make<CVTextStorage>().get());
        state.ResumeTiming();
    }
    // Waits until the loop is over, as each pass makes a text with a style of this context.
    context->invalidate();
}

void BM_TypeIntoBareTextView(benchmark::State &state)
{
    Undo undo;
    TextView view;
    view.setFieldEditor(true);
    view.setVerticallyResizable(true);
    view.resize(240, 40);
    for (auto _ : state) {
        state.PauseTiming();
        // The same opening text and the same steps as above, without styles or rich text, so the
        // ratio shows what those add.
        auto text = make<TextStorage>(QStringLiteral("Review the draft "));
        text->setUndoManager(undo.manager.get());
        view.replaceTextStorage(text.get());
        view.setSelectedRange(Range(text->length(), 0));
        undo.manager->beginUndoGrouping();
        state.ResumeTiming();
        typeInto(&view);
        state.PauseTiming();
        undo.manager->endUndoGrouping();
        undo.manager->removeAllActions();
        view.replaceTextStorage(make<TextStorage>().get());
        state.ResumeTiming();
    }
}

// A fixed count becomes part of the benchmark's name, as /iterations:3. The names in main spell it
// out, so change both together.
BENCHMARK(BM_TypeIntoFieldEditorOnRichCell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeIntoBareTextView)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Only a default: a platform chosen in the environment wins. It has to be set before
    // QApplication is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runWithRatios(&argc, argv,
                                {{"field editor on a rich cell vs bare text view", "BM_TypeIntoFieldEditorOnRichCell/iterations:3",
                                  "BM_TypeIntoBareTextView/iterations:3"}});
}
