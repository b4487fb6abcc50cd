/*
 * Checks the recent-text lists two ways. withRecent is a pure rule: it puts the used text first,
 * drops that text's older copy, ignores empty texts and name entries, and keeps at most ten. load
 * and remember then read and write those lists in the settings store, keyed by a form name and a
 * list name.
 */
#include "TestSupport.h"
#include "text/compare/RecentEntries.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace mivora;
using namespace mivora::compare;

namespace {

TEST(RecentEntries, TheLastUsedTextComesFirstOnceAndTheOldestGoesPastTheLimit) {
    // Ten entries are the fill at which one more text, placed first, must push out the last one,
    // "9".
    const QStringList ten = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const struct {
        const char* what;
        QStringList before;
        QString used;
        QStringList after;
    } cases[] = {
        {"a new text goes in front", {"a", "b"}, "c", {"c", "a", "b"}},
        {"a kept text moves to the front", {"a", "b", "c"}, "b", {"b", "a", "c"}},
        {"the eleventh text pushes out the oldest",
         ten,
         "x",
         {"x", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {"a name entry is in the list anyway", {"a"}, "{Tab}", {"a"}},
        {"an empty text is not kept", {"a"}, "", {"a"}},
        {"blanks are a text like any other", {"a"}, " ", {" ", "a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentEntries::withRecent(c.before, c.used), c.after) << c.what;
}

TEST(RecentEntries, KeptTextsComeBackPerListFromTheSettingsStore) {
    // Clears the user-scope INI store first, so texts kept by an earlier run cannot turn up in
    // load().
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    const RecentEntries find(QStringLiteral("frmReplace"), QStringLiteral("RecentFind"));
    const RecentEntries replacement(QStringLiteral("frmReplace"), QStringLiteral("RecentReplace"));
    EXPECT_TRUE(find.load().isEmpty());
    find.remember(QStringLiteral("old"));
    // Semicolons, commas, quotes and an equals sign must come back as typed, so the store may not
    // split or unquote the entry.
    find.remember(QStringLiteral("a;b, \"c\" = d"));
    replacement.remember(QStringLiteral("new"));
    // A fresh object for the same two keys reads what the first one wrote, so the list lives in
    // the store and not in the object.
    EXPECT_EQ(RecentEntries(QStringLiteral("frmReplace"), QStringLiteral("RecentFind")).load(),
              QStringList({"a;b, \"c\" = d", "old"}));
    // This list shares the form name but not the list name, and it sees only its own text.
    EXPECT_EQ(replacement.load(), QStringList({"new"}));
    // Moving a text to the front leaves no copy behind in the store.
    find.remember(QStringLiteral("old"));
    EXPECT_EQ(find.load(), QStringList({"old", "a;b, \"c\" = d"}));
}

} // namespace
