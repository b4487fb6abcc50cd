/*
 * Tests the two replace helpers. replaceText turns a chosen list entry, plus the ASCII-value box,
 * into the text to put in, and gives nullopt when the value cannot be used. replaceAll then puts
 * that text in place of each non-overlapping match of the find text, in one left-to-right scan.
 */
#include "TestSupport.h"
#include "text/compare/TextReplace.h"

#include <gtest/gtest.h>

using namespace mivora;
using namespace mivora::compare;

namespace {

TEST(ReplaceText, NameEntriesStandForTheirCharactersAndOtherTextsForThemselves) {
    const struct {
        QString listText;
        // Read only when listText is "{ASCII Value}"; blanks around the number are allowed, as "
        // 65 " shows.
        QString asciiValue;
        QString expected;
    } cases[] = {
        {"{Tab}", "", "\t"},
        {"{Enter}", "", "\r"},
        {"{Line Feed}", "", "\n"},
        {"{Carriage Line Feed}", "", "\r\n"},
        {"{ASCII Value}", "9", "\t"},
        {"{ASCII Value}", " 65 ", "A"},
        {"{ASCII Value}", "0", QString(QChar(u'\0'))},
        {"{ASCII Value}", "127", QString(QChar(u'\x7f'))},
        // The upper half is Windows-1252; its five undefined bytes are the C1 controls of the same value.
        {"{ASCII Value}", "128", QString(QChar(u'\u20ac'))},
        {"{ASCII Value}", "150", QString(QChar(u'\u2013'))},
        {"{ASCII Value}", "129", QString(QChar(u'\x81'))},
        {"{ASCII Value}", "255", QString(QChar(u'\xff'))},
        // The box is read only for "{ASCII Value}"; any other text is what was typed, braces and all.
        {"{tab}", "", "{tab}"},
        {"abc", "999", "abc"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceText(c.listText, c.asciiValue), std::optional<QString>(c.expected))
            << c.listText.toStdString() << " / " << c.asciiValue.toStdString();
}

TEST(ReplaceText, AnAsciiValueOutsideZeroTo255IsRefused) {
    // Only decimal digits, with optional blanks around them, pass. A sign, a fraction, a hex
    // prefix, trailing letters or an empty or blank box each give nullopt rather than a character.
    for (const char* value : {"256", "-1", "", "  ", "abc", "1.5", "+5", "0x10", "1000", "65a"})
        EXPECT_EQ(replaceText(QStringLiteral("{ASCII Value}"), QString::fromLatin1(value)), std::nullopt)
            << value;
}

// In "aaa" with find "aa", the match at 0 is replaced and the scan resumes at 2, where a lone "a"
// cannot match, giving "ba". In "abb", "ab" becomes "a" and the resulting "ab" is never searched
// again.
TEST(ReplaceAll, ReplacesEveryOccurrenceInOnePassFromTheLeft) {
    const struct {
        const char* what;
        QString source;
        QString find;
        QString replacement;
        QString expected;
    } cases[] = {
        {"lines to one comma-separated line", "a\r\nb\r\nc\r\n", "\r\n", ",", "a,b,c,"},
        {"a replacement holding its find text ends", "aXa", "a", "aa", "aaXaa"},
        {"a replacement that forms a new match is not searched again", "abb", "ab", "a", "ab"},
        {"matches do not overlap", "aaa", "aa", "b", "ba"},
        {"case counts", "Aa", "a", "b", "Ab"},
        {"an empty replacement deletes", "a\tb\tc", "\t", "", "abc"},
        {"a control character by its value", QStringLiteral("a") + QChar(u'\0') + "b", QString(QChar(u'\0')),
         "|", "a|b"},
        {"an empty find text replaces nothing", "abc", "", "x", "abc"},
        {"no match leaves the text", "abc", "z", "x", "abc"},
        {"an empty source stays empty", "", "a", "b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceAll(c.source, c.find, c.replacement), c.expected) << c.what;
}

} // namespace
