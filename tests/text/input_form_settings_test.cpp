/*
 * Tests the rules behind the input form's numbering and file fields without showing a form. These
 * cover whole-number parsing, raising End when Start is left, the width list and how it reads
 * back, and splitting and rejoining the NUL-ended file field. Each function takes plain values and
 * returns its result, so the rules can be checked case by case.
 */
#include "TestSupport.h"
#include "text/InputFormSettings.h"

#include <limits>

using namespace mivora;
using namespace mivora::inputform;

namespace {

TEST(InputFormFields, WholeNumbersAreThirtyTwoBitIntegersAndNothingElse) {
    const struct {
        const char* text;
        // nullopt marks text that is not a plain 32-bit integer. Surrounding blanks and one
        // leading sign are allowed, and values one past either end of the range fail rather than
        // wrap.
        std::optional<qint32> number;
    } cases[] = {
        {"50", 50},
        {" -7 ", -7},
        {"+3", 3},
        {"0", 0},
        {"2147483647", std::numeric_limits<qint32>::max()},
        {"-2147483648", std::numeric_limits<qint32>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(InputFormFields, LeavingStartRaisesASmallerEndOnlyWhenBothAreNumbers) {
    const struct {
        const char* start;
        const char* end;
        // nullopt means End stays as typed; a string is the new End text.
        std::optional<QString> newEnd;
    } cases[] = {
        {"50", "10", QStringLiteral("50")},
        {"-3", "-10", QStringLiteral("-3")},
        {"10", "50", std::nullopt},
        {"10", "10", std::nullopt},
        // Compared as numbers, not as texts ("9" sorts after "10").
        {"9", "10", std::nullopt},
        {"abc", "10", std::nullopt},
        {"50", "", std::nullopt},
        {"3000000000", "10", std::nullopt},
    };
    // A Start of 3000000000 is not a 32-bit number, so End stays even though 10 is smaller.
    for (const auto& c : cases)
        EXPECT_EQ(endAfterLeavingStart(c.start, c.end), c.newEnd) << c.start << " / " << c.end;
}

TEST(InputFormFields, WidthListsStandForTheirPositions) {
    // A chosen width is stored as the entry's 1-based position, so "100" stands for 3.
    const QStringList entries = widthEntries();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.indexOf("100") + 1, 3);
    EXPECT_EQ(entries.first(), "1");
    EXPECT_EQ(entries.last(), "1000000000");
}

TEST(InputFormFields, OutLeadingZerosNeedAChosenWidth) {
    const struct {
        bool checked;
        qint16 chosen;
        // The pair is the leading-zeros flag and the width written back. The third argument, 7, is
        // the caller's current width, which is kept when the box is unchecked.
        std::pair<bool, qint16> result;
    } cases[] = {
        {true, 3, {true, 3}},
        {true, 0, {false, 0}},
        {false, 3, {false, 7}}, // unchecked keeps what the caller gave
        {false, 0, {false, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outZerosReadBack(c.checked, c.chosen, 7), c.result) << c.checked << " " << c.chosen;
}

TEST(InputFormFields, ArrangedFilesShowNamesAndGiveBackFullEntriesInListOrder) {
    const QString nul(QChar(u'\0'));
    const QString field = "C:\\a\\x.txt" + nul + "D:\\y.txt" + nul + "/home/u/z.txt" + nul + "plain" + nul;

    // Each file carries the text shown in the list and entry, its 1-based position in the field,
    // which arrangedField takes back.
    const auto files = arrangedFiles(field);
    QStringList shown;
    std::vector<int> entries;
    for (const auto& file : files) {
        shown << file.shown;
        entries.push_back(file.entry);
    }
    // Paths with backslashes and with slashes both lose their folders, and "plain", which has no
    // separator, shows whole.
    EXPECT_EQ(shown, QStringList({"x.txt", "y.txt", "z.txt", "plain"}));

    EXPECT_EQ(arrangedField(field, entries), field);
    // Only the listed entries come back, so {2, 1} gives the first two paths in swapped order and
    // drops the rest.
    EXPECT_EQ(arrangedField(field, {2, 1}), "D:\\y.txt" + nul + "C:\\a\\x.txt" + nul);
    // An empty field lists nothing rather than one empty file.
    EXPECT_TRUE(arrangedFiles(QString()).empty());
}

} // namespace
