#pragma once
#include "Platform/Foundation/Range.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class Hunspell;

namespace platform {

// Spell checking over Hunspell dictionaries, with no panel or widget. Words are
// found with the Unicode word rules; each dictionary gets its words in its own
// encoding. When no dictionary is installed, isAvailable() answers false and
// sharedSpellChecker() answers null ("no spell checker"). Main thread only.
class SpellChecker {
public:
    // Looks for "<language>.aff" / "<language>.dic" pairs in these folders, in order.
    static QStringList defaultDictionaryDirectories();
    static QString defaultLanguage(); // "en_US"

    explicit SpellChecker(const QStringList &dictionaryDirectories = defaultDictionaryDirectories());
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // The process's checker, or null when no dictionary can be loaded.
    static SpellChecker *sharedSpellChecker();
    static bool sharedSpellCheckerExists();

    bool isAvailable() const { return m_hunspell != nullptr; }
    QStringList availableLanguages() const; // sorted dictionary names ("en_US", ...)
    QString language() const { return m_language; }
    // Loads the named dictionary; false (and the current one kept) when it is missing or unreadable.
    bool setLanguage(const QString &language);

    // The next misspelled word at or after 'startingOffset' (words that begin
    // there or later); with 'wrap', then the words before it. {NotFound, 0} when
    // none. 'wordCount', when given, receives the number of words looked at.
    // An empty or unknown 'language' means the current one.
    Range checkSpellingOfStringStartingAt(const QString &string, qsizetype startingOffset);
    Range checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        const QString &string, qsizetype startingOffset, const QString &language, bool wrap, int tag,
        int *wordCount);
    bool isWordMisspelledInSpellDocumentWithTag(const QString &word, int tag);

    QStringList guessesForWord(const QString &word);

    // Learned words belong to the user: they are kept in the personal word list
    // (one word a line, UTF-8), read back on start and offered to every dictionary.
    void learnWord(const QString &word);
    void unlearnWord(const QString &word);
    bool hasLearnedWord(const QString &word) const;
    QString personalWordListPath() const { return m_personalPath; }
    void setPersonalWordListPath(const QString &path); // reads the list there (tests)

    // Ignored words belong to one spell document (a tag from uniqueSpellDocumentTag()).
    static int uniqueSpellDocumentTag();
    void ignoreWordInSpellDocumentWithTag(const QString &word, int tag);
    QStringList ignoredWordsInSpellDocumentWithTag(int tag) const;
    void setIgnoredWordsInSpellDocumentWithTag(const QStringList &words, int tag);
    void closeSpellDocumentWithTag(int tag);

private:
    QString dictionaryBasePath(const QString &language) const;
    bool isCorrect(const QString &word, int tag);
    bool loadDictionary(const QString &language);
    std::optional<QByteArray> toDictionary(const QString &word) const;
    void addLearnedWordsToDictionary();
    static std::optional<QStringList> readWordList(const QString &path); // none when not readable as one
    void changeLearnedWords(const QString &word, bool learn);

    QStringList m_directories;
    QString m_language;
    std::unique_ptr<Hunspell> m_hunspell;
    quint32 m_encoding = 0; // the dictionary's encoding (CFStringEncoding); UTF-8 when unknown
    QString m_personalPath;
    QStringList m_learned;
    QHash<int, QSet<QString>> m_ignored;
};

} // namespace platform
