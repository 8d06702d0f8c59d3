/*
 * Checks spelling search, guesses, ignored and learned words, language choice and dictionary
 * loading. The fixture tests share one process-wide checker, so each points its personal word list
 * into a fresh temporary folder and detaches it afterwards. Searches return a Range that wordAt
 * turns back into the word, and the end of one range is the start of the next search. The last two
 * tests build their own checkers from a folder they control.
 */
#include "Platform/Foundation/SpellChecker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace platform;

namespace {

// A range that was not found gives a null string, which Qt compares equal to an empty one, so a
// failed search shows up as "" beside the expected word.
QString wordAt(const QString &text, Range r)
{
    return r.isNotFound() ? QString() : text.mid(r.location, r.length);
}

class SpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        checker = SpellChecker::sharedSpellChecker();
        // FAIL returns from SetUp at once, and googletest then skips the test body but still runs
        // TearDown, which is why TearDown tests the pointer again.
        if (!checker)
            FAIL() << "no spell checker";
        ASSERT_TRUE(dir.isValid());
        checker->setPersonalWordListPath(dir.filePath("learned.txt"));
    }
    void TearDown() override
    {
        // The shared checker outlives the fixture, so it lets go of the list before dir deletes
        // the folder.
        if (checker)
            checker->setPersonalWordListPath({});
    }
    SpellChecker *checker = nullptr;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SpellCheckerTest, FindsMisspellingsInTurn)
{
    EXPECT_EQ(checker->language(), "en_US");
    const QString one = "I saw teh cat.";
    EXPECT_EQ(wordAt(one, checker->checkSpellingOfStringStartingAt(one, 0)), "teh");

    const QString two = "Thsi is a sentance with two errors.";
    const Range first = checker->checkSpellingOfStringStartingAt(two, 0);
    EXPECT_EQ(wordAt(two, first), "Thsi");
    // "Thsi" covers offsets 0 to 3, so its end is 4 and the search goes on to "sentance" at 10 to
    // 17; from 18 nothing is left to find.
    const Range second = checker->checkSpellingOfStringStartingAt(two, first.end());
    EXPECT_EQ(wordAt(two, second), "sentance");
    EXPECT_TRUE(checker->checkSpellingOfStringStartingAt(two, second.end()).isNotFound());

    // Starting inside a word skips that word; wrapping comes back to the first error.
    const Range inside = checker->checkSpellingOfStringStartingAt(two, 1);
    EXPECT_EQ(wordAt(two, inside), "sentance");
    int count = -1;
    // The same start without wrapping found nothing above, so "Thsi" can come only from wrapping.
    // Starting count at -1 shows that it was written.
    const Range wrapped = checker->checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        two, second.end(), {}, true, 0, &count);
    EXPECT_EQ(wordAt(two, wrapped), "Thsi");
    EXPECT_GT(count, 0);
}

TEST_F(SpellCheckerTest, CorrectTextNumbersAndEdges)
{
    struct Case { QString text; qsizetype start; };
    const Case cases[] = {
        {"", 0},
        {"The quick brown fox doesn't jump.", 0},
        {"It\u2019s fine, really.", 0},  // typographic apostrophe
        {"Call 555-1234 or x86 at 10:30", 0}, // numbers and words with digits
        {"teh", 3},                      // nothing begins at or after the end
        {"teh", 99},                     // an offset past the end is clamped
    };
    for (const Case &c : cases)
        EXPECT_TRUE(checker->checkSpellingOfStringStartingAt(c.text, c.start).isNotFound()) << c.text.toStdString();
    // A negative offset starts at the beginning; non-Latin-1 words reach a UTF-8 dictionary.
    EXPECT_EQ(wordAt("teh", checker->checkSpellingOfStringStartingAt("teh", -5)), "teh");
    const QString greek = "nice \u03b1\u03b2\u03b3";
    EXPECT_EQ(wordAt(greek, checker->checkSpellingOfStringStartingAt(greek, 0)), "\u03b1\u03b2\u03b3");
}

TEST_F(SpellCheckerTest, GuessesLearningAndIgnoring)
{
    EXPECT_TRUE(checker->guessesForWord("teh").contains("the"));
    EXPECT_TRUE(checker->guessesForWord("").isEmpty());

    const QString text = "A corvelism here.";
    // The later steps prove something only if the word is flagged to begin with, hence ASSERT.
    ASSERT_EQ(wordAt(text, checker->checkSpellingOfStringStartingAt(text, 0)), "corvelism");

    // Ignoring belongs to one document.
    const int tag = SpellChecker::uniqueSpellDocumentTag();
    const int other = SpellChecker::uniqueSpellDocumentTag();
    EXPECT_NE(tag, other);
    checker->ignoreWordInSpellDocumentWithTag("corvelism", tag);
    EXPECT_EQ(checker->ignoredWordsInSpellDocumentWithTag(tag), QStringList{"corvelism"});
    EXPECT_TRUE(checker->checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        text, 0, {}, false, tag, nullptr).isNotFound());
    EXPECT_FALSE(checker->checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        text, 0, {}, false, other, nullptr).isNotFound());
    checker->closeSpellDocumentWithTag(tag);
    EXPECT_TRUE(checker->ignoredWordsInSpellDocumentWithTag(tag).isEmpty());

    // Learning holds everywhere, lands in the personal list and comes back from it.
    checker->learnWord("corvelism");
    // This search passes no tag, so learning and not the ignored list accounts for the result.
    EXPECT_TRUE(checker->checkSpellingOfStringStartingAt(text, 0).isNotFound());
    QFile file(dir.filePath("learned.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "corvelism\n");
    file.close();
    // Detaching the list forgets the learned word in memory; attaching the same file again must
    // read it back.
    checker->setPersonalWordListPath({});
    EXPECT_FALSE(checker->checkSpellingOfStringStartingAt(text, 0).isNotFound());
    checker->setPersonalWordListPath(dir.filePath("learned.txt"));
    EXPECT_TRUE(checker->hasLearnedWord("corvelism"));
    EXPECT_TRUE(checker->checkSpellingOfStringStartingAt(text, 0).isNotFound());
    checker->unlearnWord("corvelism");
    EXPECT_FALSE(checker->checkSpellingOfStringStartingAt(text, 0).isNotFound());
}

TEST_F(SpellCheckerTest, LanguagesAreSelectableAndUnknownOnesRefused)
{
    EXPECT_TRUE(checker->availableLanguages().contains("en_US"));
    EXPECT_FALSE(checker->setLanguage("xx_NOPE"));
    EXPECT_FALSE(checker->setLanguage("../../etc/passwd"));
    // A refused name leaves the current language in place.
    EXPECT_EQ(checker->language(), "en_US");
    EXPECT_TRUE(checker->setLanguage("en_US"));
}

TEST(SpellCheckerMissing, NoDictionaryMeansNoSpellChecker)
{
    QTemporaryDir empty;
    SpellChecker checker({empty.path()});
    EXPECT_FALSE(checker.isAvailable());
    EXPECT_TRUE(checker.availableLanguages().isEmpty());
    EXPECT_TRUE(checker.checkSpellingOfStringStartingAt("teh", 0).isNotFound());
    EXPECT_TRUE(checker.guessesForWord("teh").isEmpty());
}

TEST(SpellCheckerMissing, OtherDictionaryFolderAndLatin1Encoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile aff(dir.filePath("xx_TEST.aff"));
    ASSERT_TRUE(aff.open(QIODevice::WriteOnly));
    aff.write("SET ISO8859-1\nTRY abc\n");
    aff.close();
    QFile dic(dir.filePath("xx_TEST.dic"));
    ASSERT_TRUE(dic.open(QIODevice::WriteOnly));
    // The first line is the word count. The bytes EF and E9 are ï and é in the encoding that the
    // SET line names, so both words match only if that encoding is honoured.
    dic.write("2\nna\xefve\ncaf\xe9\n");
    dic.close();
    SpellChecker checker({dir.path()});
    ASSERT_TRUE(checker.isAvailable());
    EXPECT_EQ(checker.language(), "xx_TEST");
    const QString text = "caf\u00e9 na\u00efve nope \u03b1";
    // "nope" sits at 11 to 14, so the accented words before it were accepted; the next search
    // starts at 15 and finds the alpha at 16.
    const Range first = checker.checkSpellingOfStringStartingAt(text, 0);
    EXPECT_EQ(wordAt(text, first), "nope");
    // A word the dictionary's encoding cannot hold is misspelled, not a crash.
    EXPECT_EQ(wordAt(text, checker.checkSpellingOfStringStartingAt(text, first.end())), "\u03b1");
}
