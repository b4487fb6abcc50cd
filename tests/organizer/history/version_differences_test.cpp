/*
 * Checks that versionDifferences splits a stored version and the current text into lines, whether
 * they end in CR LF or LF, and tags each line Same, OnlyInCurrent or OnlyInVersion in reading
 * order; it also checks that differencesHtml escapes the texts it shows.
 */
#include "organizer/history/VersionDifferences.h"

#include <gtest/gtest.h>

using namespace mivora;

TEST(VersionDifferences, MarksTheLinesOnlyEitherTextHasWhereTheyStand) {
    using Kind = DifferenceLine::Kind;
    const struct {
        const char* what;
        QString version;
        QString current;
        // Where a line changed, the current text's line comes before the version's. An empty
        // version still counts as one empty line, and that line is listed after the current text's
        // lines.
        std::vector<DifferenceLine> expected;
    } cases[] = {
        {"the same", "a\r\nb", "a\r\nb", {{Kind::Same, "a"}, {Kind::Same, "b"}}},
        {"a changed middle line",
         "a\r\nold\r\nc",
         "a\r\nnew\r\nc",
         {{Kind::Same, "a"}, {Kind::OnlyInCurrent, "new"}, {Kind::OnlyInVersion, "old"}, {Kind::Same, "c"}}},
        {"lines added at the end",
         "a",
         "a\nb\nc",
         {{Kind::Same, "a"}, {Kind::OnlyInCurrent, "b"}, {Kind::OnlyInCurrent, "c"}}},
        {"a line the version had first", "x\r\na", "a", {{Kind::OnlyInVersion, "x"}, {Kind::Same, "a"}}},
        {"an empty version", "", "a", {{Kind::OnlyInCurrent, "a"}, {Kind::OnlyInVersion, ""}}},
    };
    for (const auto& c : cases) {
        const auto lines = versionDifferences(c.version, c.current);
        // ASSERT rather than EXPECT, so a case of the wrong length stops here before the loop
        // reads past the end of the shorter list.
        ASSERT_EQ(lines.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].kind, c.expected[i].kind) << c.what << " line " << i;
            EXPECT_EQ(lines[i].text, c.expected[i].text) << c.what << " line " << i;
        }
    }
    const QString html = differencesHtml(versionDifferences("<b>&", "x"));
    EXPECT_TRUE(html.contains("&lt;b&gt;&amp;")) << "a text is shown, never taken as markup";
}
