#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform {

class SpellChecker;

// The one spelling panel: the misspelled word, its guesses from the shared
// spell checker, and Find Next, Ignore, Learn and Correct. The buttons send
// "checkSpelling:", "ignoreSpelling:" and "changeSpelling:" down the responder
// chain with the panel as sender (so they reach the document window behind
// it); the receiver reads misspelledWord() or stringValue(). Learn adds the
// word to the user's list and finds the next one.
class SpellingPanel : public QDialog {
    Q_OBJECT
public:
    static SpellingPanel *sharedSpellingPanel();
    static bool sharedSpellingPanelExists();
    // The panel of an action's sender, when it is the panel.
    static SpellingPanel *fromSender(QObject *sender);

    // What a checker shows when it finds a word ("" when nothing is found).
    void updateSpellingPanelWithMisspelledWord(const QString &word);
    QString misspelledWord() const { return m_word; }
    // The correction: the word field, which a chosen guess fills.
    QString stringValue() const;
    QStringList guesses() const;

    // Tests point the panel at their own checker (default: the shared one).
    void setSpellChecker(SpellChecker *checker) { m_checker = checker; }
    SpellChecker *spellChecker() const;

    void findNext();
    void ignore();
    void learn();
    void correct();

private:
    SpellingPanel();
    void send(const QString &action);

    QString m_word;
    SpellChecker *m_checker = nullptr;
    QLineEdit *m_field;
    QListWidget *m_guesses;
};

} // namespace platform
