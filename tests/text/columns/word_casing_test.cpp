/*
 * Tests ChangeWordCasing. It upper-cases (47), lower-cases (48) or proper-cases (49) only the
 * comma-listed words, wherever they occur, including inside other words.
 */
#include "CommandCases.h"
#include "TestSupport.h"
#include "text/columns/WordCasing.h"

using namespace mivora;
using mivora::test::L;

namespace {

TEST(WordCasing, OnlyTheListedWordsChangeWhereverTheyOccur) {
    const struct {
        const char* what;
        qint32 op;
        const char* words;
        bool exact;
        QString text;
        QString expected;
    } cases[] = {
        {"upper inside a word", 47, "cat", false, "concatenate", "conCATenate"},
        {"exact finds nothing in another case", 47, "Cat", true, "concatenate", "concatenate"},
        {"exact finds its own case", 48, "CAT", true, "CAT Cat", "cat Cat"},
        {"every occurrence", 47, "ab", false, L({"ab Ab", "xaBy"}), L({"AB AB", "xABy"})},
        {"several words, each keeping its blanks", 47, "x, y", false, "xy y", "Xy Y"},
        {"proper case", 49, "new york", false, "NEW YORK and new york", "New York and New York"},
        {"empty words are skipped", 47, ",,x,", false, "x y", "X y"},
        {"nothing listed", 47, "", false, "abc", "abc"},
        {"a case mapping that would change the length is not used", 47, "ß", false, "straße", "straße"},
    };
    // Without Exact Match a listed word is found in any case. With it, only the spelling as typed
    // is found. Blanks after commas and empty entries are skipped.
    for (const auto& c : cases) {
        InputFormRecords r;
        r.InputForm.sField1 = QString::fromUtf8(c.words);
        r.InputForm.bExactMatch = c.exact;
        const CommandResult result = ChangeWordCasing(c.op, c.text, r);
        ASSERT_EQ(result.kind, CommandResult::Kind::Done) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
    }
}

} // namespace
