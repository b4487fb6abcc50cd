#include "TestSupport.h"
#include "text/ReplaceWildCard.h"

using namespace mivora;

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

TEST(ReplaceWildCard, ReplacesEveryOccurrenceOrTrimsWhenThereIsNone) {
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
        bool found;
    } cases[] = {
        {" a %1 b %1 ", "%1", "x", " a x b x ", true},
        {"  no placeholder\t ", "%3", "x", "no placeholder\t", false},
        {"aaaa", "aa", "b", "bb", true}, // not overlapping
        {"%1%1", "%1", "", "", true},
        {"Ab ab", "AB", "x", "Ab ab", false}, // case sensitive
        {"", "%1", "x", "", false},
        {"x%10", "%1", "y", "xy0", true}, // the caller replaces %10 before %1
        {"a", "a", "a%1a", "a%1a", true}, // the replacement is not searched again
    };
    TextBuffer buffer(1000);
    for (const auto& c : cases) {
        bool found = !c.found;
        EXPECT_EQ(ReplaceWildCard(S(c.text), S(c.find), S(c.replacement), found, buffer),
                  std::optional(S(c.expected)))
            << c.text << " / " << c.find;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

// A failure is no text at all, so that no caller can take it for a replace that came out empty.
TEST(ReplaceWildCard, OutputAndReplacementLimitsFail) {
    test::TempProfile profile;
    bool found = true;
    TextBuffer buffer(10);
    EXPECT_EQ(ReplaceWildCard(S("ab%1"), S("%1"), S("1234567"), found, buffer),
              std::optional(S("ab1234567")));
    EXPECT_EQ(ReplaceWildCard(S("ab%1"), S("%1"), S("12345678901"), found, buffer), std::nullopt);
    EXPECT_EQ(buffer.storage(), 0) << "a failed result still holds its storage";

    // A replacement is as long as the buffer allows, not a 16-bit count.
    TextBuffer large(100000);
    EXPECT_EQ(ReplaceWildCard(S("%1"), S("%1"), QString(100000, QLatin1Char('r')), found, large)->size(),
              100000);
    EXPECT_EQ(ReplaceWildCard(S("%1"), S("%1"), QString(100001, QLatin1Char('r')), found, large),
              std::nullopt);
    EXPECT_TRUE(profile.logText().contains(S("Library.ReplaceWildCard")));
}

TEST(ReplaceWildCard, TheReplaceBufferHolds500000Characters) {
    WorkBuffers buffers(WorkBuffers::textCapacityFor(0));
    bool found = false;
    EXPECT_EQ(
        ReplaceWildCard(QString(499999, QLatin1Char('a')) + S("#"), S("#"), S("b"), found, buffers.replace)
            ->size(),
        500000);
    test::TempProfile profile;
    EXPECT_EQ(
        ReplaceWildCard(QString(500000, QLatin1Char('a')) + S("#"), S("#"), S("b"), found, buffers.replace),
        std::nullopt);
}

} // namespace
