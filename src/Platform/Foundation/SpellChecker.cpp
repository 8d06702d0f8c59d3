/*
 * Finds misspelled words in text and suggests replacements, using one Hunspell dictionary at a
 * time plus the user's learned words and each document's ignored words. A check splits the text at
 * Unicode word boundaries, drops what is not worth checking, normalises the apostrophe, and asks
 * the learned list, the ignored set and then Hunspell. Hunspell gets words as bytes in the
 * dictionary's own encoding, so the encoding must be known before words pass either way. Learned
 * words live in memory, in Hunspell and in a file, and changes have to keep the three in step.
 */
#include "Platform/Foundation/SpellChecker.h"

#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// Hunspell's own limit is about 100 bytes; longer "words" are not words.
constexpr qsizetype MaxWordLength = 100;

// Rewrites the names dictionaries use into IANA ones: "ISO8859-15" becomes "ISO-8859-15", and
// "microsoft-cp1251" loses its 12-character prefix to become "windows-1251". An empty or
// unrecognised name falls back to UTF-8.
CFStringEncoding encodingOfDictionary(const std::string &name)
{
    QString iana = QString::fromLatin1(name.c_str()).trimmed();
    static const QRegularExpression iso(QStringLiteral("^ISO8859-(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (auto m = iso.match(iana); m.hasMatch())
        iana = QStringLiteral("ISO-8859-") + m.captured(1);
    else if (iana.startsWith(QLatin1String("microsoft-cp"), Qt::CaseInsensitive))
        iana = QStringLiteral("windows-") + iana.mid(12);
    if (iana.isEmpty())
        return CFStringEncodingUTF8;
    const CFStringEncoding encoding = TextEncoding::convertIANACharSetNameToEncoding(iana);
    return encoding == CFStringEncodingInvalidId ? CFStringEncodingUTF8 : encoding;
}

// One digit rules the whole word out, so "route66" is skipped, and so is a run without letters
// such as "--".
bool worthChecking(QStringView word)
{
    // Numbers, and words with digits in them, are not for a dictionary.
    bool letter = false;
    for (QChar c : word) {
        if (c.isDigit())
            return false;
        letter = letter || c.isLetter();
    }
    return letter;
}

// Swaps one character for one, so the length stays the same and ranges found in the original text
// still fit. Learned and ignored words pass through here as well, which lets either apostrophe
// match.
QString normalisedWord(QStringView word)
{
    QString w = word.toString();
    w.replace(QChar(0x2019), QLatin1Char('\'')); // typographic apostrophe
    return w;
}

// Starts at 1, which leaves 0 for checks without a document, such as
// checkSpellingOfStringStartingAt().
int nextTag = 1;

} // namespace

QStringList SpellChecker::defaultDictionaryDirectories()
{
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
}

QString SpellChecker::defaultLanguage()
{
    return QStringLiteral("en_US");
}

SpellChecker::SpellChecker(const QStringList &dictionaryDirectories)
    : m_directories(dictionaryDirectories)
{
    // The list is read before a dictionary exists, so this only fills m_learned; loadDictionary()
    // then hands the words to Hunspell.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!dir.isEmpty())
        setPersonalWordListPath(dir + QStringLiteral("/Spelling/learned-words.txt"));
    // Without the default language, the first one in sorted order that loads is taken. If none
    // does, m_hunspell stays null and isAvailable() answers false.
    if (!loadDictionary(defaultLanguage())) {
        const QStringList languages = availableLanguages();
        for (const QString &language : languages)
            if (loadDictionary(language))
                break;
    }
}

SpellChecker::~SpellChecker() = default;

SpellChecker *SpellChecker::sharedSpellChecker()
{
    // Runs once per process and keeps a null result too, so a dictionary installed later is not
    // noticed until the next start.
    static std::unique_ptr<SpellChecker> shared = [] {
        auto checker = std::make_unique<SpellChecker>();
        if (!checker->isAvailable())
            checker.reset();
        return checker;
    }();
    return shared.get();
}

bool SpellChecker::sharedSpellCheckerExists()
{
    return sharedSpellChecker() != nullptr;
}

QString SpellChecker::dictionaryBasePath(const QString &language) const
{
    // A language name becomes a file name: nothing that leaves the folder.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_@.+-]+$"));
    if (!safe.match(language).hasMatch() || language.startsWith(QLatin1Char('.')))
        return {};
    // Both files must sit in the same folder, and the earliest folder that has the pair wins.
    for (const QString &dir : m_directories) {
        const QString base = dir + QLatin1Char('/') + language;
        if (QFileInfo(base + QStringLiteral(".aff")).isFile() && QFileInfo(base + QStringLiteral(".dic")).isFile())
            return base;
    }
    return {};
}

QStringList SpellChecker::availableLanguages() const
{
    QStringList languages;
    for (const QString &dir : m_directories) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable);
        for (const QString &file : files) {
            // Cuts off ".dic". Going through dictionaryBasePath() drops names without an ".aff"
            // beside them, so what is listed here can also be found by loadDictionary().
            const QString language = file.chopped(4);
            if (!languages.contains(language) && !dictionaryBasePath(language).isEmpty())
                languages.append(language);
        }
    }
    languages.sort();
    return languages;
}

bool SpellChecker::loadDictionary(const QString &language)
{
    const QString base = dictionaryBasePath(language);
    // Returning before any member changes is what keeps the current dictionary when the named one
    // is missing.
    if (base.isEmpty())
        return false;
    auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(base + QStringLiteral(".aff")).constData(),
                                               QFile::encodeName(base + QStringLiteral(".dic")).constData());
    m_hunspell = std::move(hunspell);
    m_language = language;
    // Has to be set before the learned words are added, because toDictionary() encodes them with
    // it.
    m_encoding = encodingOfDictionary(m_hunspell->get_dict_encoding());
    addLearnedWordsToDictionary();
    return true;
}

bool SpellChecker::setLanguage(const QString &language)
{
    // The null test matters for an empty name: before any dictionary is loaded m_language is empty
    // too, and the comparison alone would report success.
    if (language == m_language && m_hunspell)
        return true;
    return loadDictionary(language);
}

std::optional<QByteArray> SpellChecker::toDictionary(const QString &word) const
{
    return TextEncoding::encode(word, CFStringEncoding(m_encoding));
}

// Expects a word already passed through normalisedWord(), as the stored words are compared
// exactly. With no dictionary every word counts as correct.
bool SpellChecker::isCorrect(const QString &word, int tag)
{
    if (!m_hunspell)
        return true;
    // Learned and ignored words are tried before encoding, so a word the dictionary's encoding
    // cannot hold can still be accepted.
    if (m_learned.contains(word))
        return true;
    if (auto it = m_ignored.constFind(tag); it != m_ignored.cend() && it->contains(word))
        return true;
    const auto bytes = toDictionary(word);
    if (!bytes)
        return false; // a word the dictionary cannot even spell is not in it
    return m_hunspell->spell(bytes->toStdString());
}

bool SpellChecker::isWordMisspelledInSpellDocumentWithTag(const QString &word, int tag)
{
    const QString w = normalisedWord(word);
    // Words without letters, with digits or over the length limit are reported as not misspelled,
    // the same as in a text scan.
    return worthChecking(w) && w.size() <= MaxWordLength && !isCorrect(w, tag);
}

Range SpellChecker::checkSpellingOfStringStartingAt(const QString &string, qsizetype startingOffset)
{
    return checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(string, startingOffset, {},
                                                                                       false, 0, nullptr);
}

Range SpellChecker::checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
    const QString &string, qsizetype startingOffset, const QString &language, bool wrap, int tag, int *wordCount)
{
    if (wordCount)
        *wordCount = 0;
    const Range none = Range::notFound();
    // The switch outlasts this call: the language stays current for later checks and guesses.
    if (!language.isEmpty() && language != m_language)
        setLanguage(language); // an unknown language keeps the current dictionary
    if (!m_hunspell || string.isEmpty())
        return none;
    // A negative offset starts at 0; one past the end leaves the first scan empty, so only
    // wrapping can find something.
    const qsizetype start = std::clamp<qsizetype>(startingOffset, 0, string.size());

    // Scans the words that begin in [from, to).
    auto scan = [&](qsizetype from, qsizetype to) -> Range {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
        finder.setPosition(from);
        // An offset inside a word moves on to that word's end. In "hello wrld" from 2 the finder
        // goes to 5, and the first word looked at begins at 6.
        if (!finder.isAtBoundary())
            finder.toNextBoundary();
        while (finder.position() >= 0 && finder.position() < to) {
            const qsizetype wordStart = finder.position();
            // Read before toNextBoundary() moves the finder. Spaces and punctuation have
            // boundaries as well, and only StartOfItem marks the beginning of a word.
            const bool starts = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
            const qsizetype wordEnd = finder.toNextBoundary();
            if (wordEnd < 0)
                break;
            if (!starts)
                continue;
            const QStringView word = QStringView(string).mid(wordStart, wordEnd - wordStart);
            if (!worthChecking(word))
                continue;
            // Overlong words and the misspelled one returned are counted too: "good wrld" checked
            // from 0 gives 2. A wrapped scan adds to the same count.
            if (wordCount)
                ++*wordCount;
            if (word.size() > MaxWordLength)
                continue;
            if (!isCorrect(normalisedWord(word), tag))
                return Range(wordStart, wordEnd - wordStart);
        }
        return none;
    };

    Range found = scan(start, string.size());
    // Covers the words that begin before start, including one the offset fell inside. As each scan
    // goes by where a word begins, none is looked at twice.
    if (found.location == Range::NotFound && wrap && start > 0)
        found = scan(0, start);
    return found;
}

QStringList SpellChecker::guessesForWord(const QString &word)
{
    QStringList guesses;
    const QString w = normalisedWord(word);
    if (!m_hunspell || w.isEmpty() || w.size() > MaxWordLength)
        return guesses;
    const auto bytes = toDictionary(w);
    if (!bytes)
        return guesses;
    // Suggestions come back as bytes in the dictionary's encoding. Hunspell's order is kept, and
    // texts that turn out equal after decoding appear once.
    for (const std::string &guess : m_hunspell->suggest(bytes->toStdString())) {
        const QString text = TextEncoding::decodeLossy(QByteArray::fromStdString(guess), CFStringEncoding(m_encoding));
        if (!text.isEmpty() && !guesses.contains(text))
            guesses.append(text);
    }
    return guesses;
}

void SpellChecker::addLearnedWordsToDictionary()
{
    if (!m_hunspell)
        return;
    // Hunspell holds added words only in memory, so each newly loaded dictionary needs them again.
    for (const QString &word : std::as_const(m_learned))
        if (const auto bytes = toDictionary(word))
            m_hunspell->add(bytes->toStdString());
}

void SpellChecker::learnWord(const QString &word)
{
    const QString w = normalisedWord(word).trimmed();
    // The file holds one word a line, so a line break inside a word would split it when read back.
    // Trimming above matches readWordList(), which trims each line.
    if (w.isEmpty() || w.size() > MaxWordLength || w.contains(QLatin1Char('\n')) || m_learned.contains(w))
        return;
    changeLearnedWords(w, true);
}

void SpellChecker::unlearnWord(const QString &word)
{
    const QString w = normalisedWord(word).trimmed();
    if (!m_learned.contains(w))
        return;
    changeLearnedWords(w, false);
}

bool SpellChecker::hasLearnedWord(const QString &word) const
{
    return m_learned.contains(normalisedWord(word).trimmed());
}

void SpellChecker::setPersonalWordListPath(const QString &path)
{
    // The old list's words leave Hunspell while m_learned still names them; once it is cleared,
    // nothing would tell which words to take out.
    if (m_hunspell)
        for (const QString &word : std::as_const(m_learned))
            if (const auto bytes = toDictionary(word))
                m_hunspell->remove(bytes->toStdString());
    m_personalPath = path;
    m_learned.clear();
    if (!path.isEmpty()) {
        if (const auto words = readWordList(path))
            m_learned = *words;
    }
    addLearnedWordsToDictionary();
}

std::optional<QStringList> SpellChecker::readWordList(const QString &path)
{
    QFile file(path);
    // A missing file is an empty list, while one that exists but cannot be opened gives no list at
    // all. changeLearnedWords() relies on the difference: it takes over an empty list but keeps
    // its own words when there is none.
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? std::nullopt : std::optional<QStringList>(QStringList());
    // A personal list is small; a huge or unreadable file is not one.
    if (file.size() >= 4 * 1024 * 1024)
        return std::nullopt;
    const QByteArray data = file.readAll();
    // readAll() returns what it got even after a read error. Without this test a partial list
    // could be taken for the whole and then saved over it.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringList words;
    for (const QString &line : QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString w = line.trimmed();
        if (!w.isEmpty() && w.size() <= MaxWordLength && !words.contains(w))
            words.append(w);
    }
    return words;
}

// The list belongs to the user, whichever Corvel learned a word: a change goes
// into the list as it stands on disk now, under a lock on its folder, so two
// Corvels learning words at once both keep theirs, and each takes the other's.
void SpellChecker::changeLearnedWords(const QString &word, bool learn)
{
    // Our own words are the starting point when there is no path or the file cannot be read as a
    // list.
    QStringList words = m_learned;
    int folder = -1;
    if (!m_personalPath.isEmpty()) {
        const QString folderPath = QFileInfo(m_personalPath).absolutePath();
        QDir().mkpath(folderPath);
        // The lock is on the folder because SaveFile replaces the list by a rename: a lock on the
        // list itself would stay with the old file. It is taken before reading, so no other holder
        // can write between our read and our save.
        folder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A signal can interrupt the wait, which is then taken up again.
        if (folder >= 0)
            while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
            }
        // Unreadable as a list, the file on disk gives way to ours, as it always did.
        if (const auto onDisk = readWordList(m_personalPath))
            words = *onDisk;
    }
    if (learn) {
        if (!words.contains(word))
            words.append(word);
    } else {
        words.removeAll(word);
    }
    // Only the differences go to Hunspell. With "a" and "b" learned here, "b" and "c" on disk and
    // "d" being learned, the new list is "b", "c", "d": "a" is removed, "c" and "d" are added.
    // m_learned must keep the old list until both loops are done.
    if (m_hunspell) {
        for (const QString &gone : std::as_const(m_learned))
            if (!words.contains(gone))
                if (const auto bytes = toDictionary(gone))
                    m_hunspell->remove(bytes->toStdString());
        for (const QString &come : std::as_const(words))
            if (!m_learned.contains(come))
                if (const auto bytes = toDictionary(come))
                    m_hunspell->add(bytes->toStdString());
    }
    m_learned = words;
    // Written while the folder is still locked. An empty list becomes a single line break, which
    // readWordList() reads back as no words.
    if (!m_personalPath.isEmpty())
        SaveFile::writeFile(m_personalPath, m_learned.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (folder >= 0)
        ::close(folder); // lets go of the lock
}

int SpellChecker::uniqueSpellDocumentTag()
{
    // Closing a document does not return its tag, so a later document does not take over an
    // earlier one's number.
    return nextTag++;
}

void SpellChecker::ignoreWordInSpellDocumentWithTag(const QString &word, int tag)
{
    // Normalised like the words isCorrect() is asked about. Ignored words are held in memory only
    // and never reach Hunspell or the personal list.
    const QString w = normalisedWord(word);
    if (!w.isEmpty())
        m_ignored[tag].insert(w);
}

QStringList SpellChecker::ignoredWordsInSpellDocumentWithTag(int tag) const
{
    // value() leaves m_ignored unchanged for an unknown tag and gives an empty list. Sorting gives
    // a stable order, which a QSet does not have.
    QStringList words = m_ignored.value(tag).values();
    words.sort();
    return words;
}

void SpellChecker::setIgnoredWordsInSpellDocumentWithTag(const QStringList &words, int tag)
{
    QSet<QString> set;
    for (const QString &word : words)
        if (!word.isEmpty())
            set.insert(normalisedWord(word));
    // Replaces the tag's whole set instead of adding to it; an empty list therefore clears the
    // ignored words.
    m_ignored.insert(tag, set);
}

void SpellChecker::closeSpellDocumentWithTag(int tag)
{
    // From here on the tag's words are checked like others again.
    m_ignored.remove(tag);
}

} // namespace platform
