/*
 * Shows one misspelled word with its guesses and turns the buttons into actions sent from the
 * panel. A word comes in through updateSpellingPanelWithMisspelledWord, which fills the field and
 * the list. Choosing a guess copies it into the field, where the receiver of the action can read
 * it with stringValue. The word as found stays in m_word even when the field is edited, and
 * Ignore, Learn and Correct do nothing while it is empty.
 */
#include "Platform/AppKit/SpellingPanel.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/SpellChecker.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace platform {

namespace {
// Goes null by itself when the panel is destroyed, so the next request makes a new panel instead
// of returning a dangling pointer.
QPointer<SpellingPanel> s_shared;
} // namespace

SpellingPanel *SpellingPanel::sharedSpellingPanel()
{
    if (!s_shared) {
        s_shared = new SpellingPanel;
        Application::deleteAtShutdown(s_shared);
    }
    return s_shared;
}

bool SpellingPanel::sharedSpellingPanelExists()
{
    return s_shared;
}

SpellingPanel *SpellingPanel::fromSender(QObject *sender)
{
    return qobject_cast<SpellingPanel *>(sender);
}

SpellingPanel::SpellingPanel() : m_field(new QLineEdit(this)), m_guesses(new QListWidget(this))
{
    setWindowTitle(tr("Spelling"));
    setModal(false);
    auto *findNext = new QPushButton(tr("Find Next"), this);
    auto *ignore = new QPushButton(tr("Ignore"), this);
    auto *learn = new QPushButton(tr("Learn"), this);
    auto *correct = new QPushButton(tr("Correct"), this);
    findNext->setObjectName(QStringLiteral("findNext"));
    ignore->setObjectName(QStringLiteral("ignore"));
    learn->setObjectName(QStringLiteral("learn"));
    correct->setObjectName(QStringLiteral("correct"));
    connect(findNext, &QPushButton::clicked, this, &SpellingPanel::findNext);
    connect(ignore, &QPushButton::clicked, this, &SpellingPanel::ignore);
    connect(learn, &QPushButton::clicked, this, &SpellingPanel::learn);
    connect(correct, &QPushButton::clicked, this, &SpellingPanel::correct);
    // Clearing the list reports an empty current text. Without the test, refilling the panel would
    // wipe the word just put in the field.
    connect(m_guesses, &QListWidget::currentTextChanged, this, [this](const QString &guess) {
        if (!guess.isEmpty())
            m_field->setText(guess);
    });
    // The panel shows no labels: a reader needs the field's and the list's purpose said.
    m_field->setAccessibleName(tr("Word"));
    m_guesses->setAccessibleName(tr("Guesses"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_field, 0, 0);
    layout->addWidget(correct, 0, 1);
    // The list spans rows 1 to 4 while the buttons take rows 1 to 3, so row 4 stays free under
    // Learn.
    layout->addWidget(m_guesses, 1, 0, 4, 1);
    layout->addWidget(findNext, 1, 1);
    layout->addWidget(ignore, 2, 1);
    layout->addWidget(learn, 3, 1);
}

SpellChecker *SpellingPanel::spellChecker() const
{
    // May still be null, so both callers test the result.
    return m_checker ? m_checker : SpellChecker::sharedSpellChecker();
}

void SpellingPanel::updateSpellingPanelWithMisspelledWord(const QString &word)
{
    m_word = word;
    m_field->setText(word);
    m_guesses->clear();
    SpellChecker *checker = spellChecker();
    if (checker && !word.isEmpty())
        m_guesses->addItems(checker->guessesForWord(word));
}

QString SpellingPanel::stringValue() const
{
    return m_field->text();
}

QStringList SpellingPanel::guesses() const
{
    QStringList result;
    for (int i = 0; i < m_guesses->count(); ++i)
        result << m_guesses->item(i)->text();
    return result;
}

void SpellingPanel::send(const QString &action)
{
    Application::shared()->sendActionToFrom(action, nullptr, this);
}

void SpellingPanel::findNext()
{
    send(QStringLiteral("checkSpelling:"));
}

void SpellingPanel::ignore()
{
    if (m_word.isEmpty())
        return;
    // Ignore goes out before the search moves on, since the search may replace m_word with the
    // next word.
    send(QStringLiteral("ignoreSpelling:"));
    findNext();
}

void SpellingPanel::learn()
{
    if (m_word.isEmpty())
        return;
    if (SpellChecker *checker = spellChecker())
        checker->learnWord(m_word);
    findNext();
}

void SpellingPanel::correct()
{
    if (m_word.isEmpty())
        return;
    // Unlike Ignore and Learn, no findNext follows here; changeSpelling: is the one action sent.
    send(QStringLiteral("changeSpelling:"));
}

} // namespace platform
