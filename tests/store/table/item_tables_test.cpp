/*
 * Tests ItemTables, the in-memory table of items and help lines. The areas covered are: mapping
 * key ranges to databases; looking up a row by key; removing a row, which moves the last row into
 * its place; the boundary between the system region and the loaded rows; full paths, with their
 * depth limit and shared stored text; queries for child rows; growth and release of storage;
 * logged failures; and the record and string sorts. scanLookup and RecursivePath spell out the
 * expected answers with plain scans and nested calls. A randomized test checks the table's lookups
 * and paths against them through thousands of mixed changes, and two tests at full size check the
 * same answers at tens of thousands of rows.
 */
#include "TestSupport.h"
#include "store/table/ItemTables.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace mivora;

namespace {

// Short local names for the four modes, used in the cases below.
constexpr DbMode kBuiltInMode = kModeBuiltIn;
constexpr DbMode kSharedMode = kModeShared;
constexpr DbMode kPersonalMode = kModePersonal;
constexpr DbMode kTemporaryMode = kModeTemporary;

// The root entries' keys in their row order, so that the Shared folders 2 and 3 sit at rows 2 and 3.
constexpr qint32 kRootKeys[] = {-1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34, 35, 40, 41, 49, 50, 51};
// With these 38 keys, key 2 sits at row 2 and key 3 at row 3 (after -1 and 1). The lookup cases
// and the Shared folders rely on that.
static_assert(std::size(kRootKeys) == 38);

// Reserves a row with IncrementClipIndex and fills the fields the tests use. It returns the row
// index, not the key; fields not set here keep the reserved row's values.
qint32 appendRow(ItemTables& tables, qint32 key, qint32 parent, DbMode mode, const QString& caption,
                 qint16 level = 1, qint32 style = kStyleText) {
    const qint32 index = tables.IncrementClipIndex();
    ClipRecord& row = tables.clip(index);
    row.lClipKey = key;
    row.lParentKey = parent;
    row.DBMode = mode;
    row.sMenuText = caption;
    row.iLevel = level;
    row.bMenuStyle = style;
    return index;
}

// getFullyQualifiedName takes strip by non-const reference, so a local copy is passed. reset
// defaults to true, which starts a new depth count.
QString pathOf(ItemTables& tables, qint32 key, DbMode mode, bool reset = true) {
    bool strip = true;
    return tables.getFullyQualifiedName(key, mode, strip, reset);
}

// The lookup exactly as the scans define it: the yardstick for the indexed one.
qint32 scanLookup(const ItemTables& tables, qint32 key, DbMode mode) {
    if (!IsDBKey(key)) {
        // The boundary may lie past the stored rows, for example after the randomized test raises
        // it. The check on the next line stops the scan there and returns -1.
        for (qint32 i = 0; i <= tables.SystemItemBoundary; ++i) {
            if (i >= tables.clipRowsStored())
                return -1;
            if (tables.clip(i).lClipKey == key)
                return i;
        }
        return -1;
    }
    for (qint32 i = tables.ClipCount; i > tables.SystemItemBoundary; --i)
        if (tables.clip(i).lClipKey == key && tables.clip(i).DBMode == mode)
            return i;
    return -1;
}

// The path exactly as it is defined, one nested call per level, on top of the scanning lookup.
class RecursivePath {
public:
    explicit RecursivePath(const ItemTables& tables) : m_tables(tables) {}

    QString operator()(qint32 key, DbMode mode, bool strip, bool reset) {
        // Every nested call passes reset as false, so it counts one deeper than its caller.
        m_depth = reset ? 1 : m_depth + 1;
        QString result;
        // Non-database keys, such as root 2, end the path with an empty text.
        if (IsDBKey(key)) {
            const qint32 i = scanLookup(m_tables, key, mode);
            // A missing row or one with a negative level also gives an empty text, and its parents
            // are not visited.
            if (i >= 0 && m_tables.clip(i).iLevel >= 0) {
                QString name = m_tables.clip(i).sMenuText;
                // Only spaces are trimmed; a tab stays part of the name.
                while (name.startsWith(u' '))
                    name.remove(0, 1);
                while (name.endsWith(u' '))
                    name.chop(1);
                const QString parent = !reset && m_depth > 10
                                           ? QString()
                                           : (*this)(m_tables.clip(i).lParentKey, mode, false, false);
                // Each level adds " > " before its name. A name that is empty after trimming adds
                // nothing. Example: Accounts under root 2 gives "" + " > Accounts"; stripping
                // three characters leaves "Accounts".
                result = name.isEmpty() ? parent : parent + " > " + name;
            }
        }
        // Nested calls pass strip as false, so only the outermost call removes the leading " > ".
        return strip ? result.mid(3) : result;
    }

private:
    const ItemTables& m_tables;
    qint16 m_depth = 0;
};

// A table as start-up leaves it: 38 root entries, a System folder and its commands, then the boundary.
class StartedTable : public testing::Test {
protected:
    void SetUp() override {
        tables.resetClipTable();
        for (qint32 key : kRootKeys)
            appendRow(tables, key, -1, kBuiltInMode, QStringLiteral("Root %1").arg(key), key == -1 ? -1 : 0,
                      kStyleFolder);
        systemFolderRow = appendRow(tables, 581, 24, kBuiltInMode, "Case", 1, kStyleFolder);
        appendRow(tables, 582, 581, kBuiltInMode, "Upper Case", 2);
        appendRow(tables, 583, 581, kBuiltInMode, "Lower Case", 2);
        tables.SystemItemBoundary = tables.ClipCount;
    }

    qint32 add(qint32 key, qint32 parent, DbMode mode, const QString& caption, qint16 level = 1,
               qint32 style = kStyleText) {
        return appendRow(tables, key, parent, mode, caption, level, style);
    }

    // The first argument is the capacity; the growth tests show it as ClipCapacity.
    ItemTables tables{200, 190};
    qint32 systemFolderRow = -1;
};

// --- Keys ------------------------------------------------------------------------------------------------

TEST(ItemKeys, RangesGiveTheirDatabase) {
    struct Case {
        qint32 key;
        qint16 mode;
        bool database;
    };
    // Each range is tested at its edges. Keys 900 to 999 give mode 3 but are not database keys,
    // and -1 through 999 are never database keys.
    const Case cases[] = {
        {-31001, 0, true}, {-31000, 1, true}, {-30999, 1, true}, {-2, 1, true},   {-1, 0, false},
        {0, 0, false},     {99, 0, false},    {100, 0, false},   {580, 0, false}, {581, 0, false},
        {807, 0, false},   {808, 0, false},   {899, 0, false},   {900, 3, false}, {908, 3, false},
        {909, 3, false},   {999, 3, false},   {1000, 2, true},   {1001, 2, true}, {32767, 2, true},
        {32768, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toNumber(GetDBModeFromKey(c.key)), c.mode) << c.key;
        EXPECT_EQ(IsDBKey(c.key), c.database) << c.key;
    }
}

// --- Lookup ----------------------------------------------------------------------------------------------

TEST_F(StartedTable, LookupFindsBuiltInKeysWhateverTheModeAndDatabaseKeysOnlyInTheirMode) {
    // Old and New share one Shared key, and the later New must answer. The built-in key 100 lies
    // above the boundary, so it is not found at all.
    add(-30999, 2, kSharedMode, "Old");
    const qint32 personal = add(1001, 5, kPersonalMode, "Mine");
    const qint32 sharedNew = add(-30999, 2, kSharedMode, "New");
    add(100, 2, kBuiltInMode, "Above the boundary");
    struct Case {
        qint32 key;
        DbMode mode;
        qint32 row;
    };
    const Case cases[] = {
        {2, kBuiltInMode, 2},
        {2, kSharedMode, 2},
        {2, kPersonalMode, 2},
        {2, kTemporaryMode, 2},
        {-1, kSharedMode, 0},
        {581, kPersonalMode, systemFolderRow},
        {-30999, kSharedMode, sharedNew}, // the copy appended later wins
        {-30999, kPersonalMode, -1},
        {1001, kPersonalMode, personal},
        {1001, kSharedMode, -1},
        {100, kBuiltInMode, -1}, // built-in keys are only looked for in the system region
        {-30500, kSharedMode, -1},
    };
    // Key 2 is found in every mode because built-in keys ignore the mode.
    for (const Case& c : cases)
        EXPECT_EQ(tables.GetIndexFromClipKey(c.key, c.mode), c.row) << c.key << " mode " << toNumber(c.mode);
}

// The rows first, other, second and last are consecutive.
TEST_F(StartedTable, RemovingMovesTheLastRowAndUncoversEarlierCopies) {
    const qint32 first = add(-30999, 2, kSharedMode, "First copy");
    const qint32 other = add(-30998, 2, kSharedMode, "Other");
    const qint32 second = add(-30999, 2, kSharedMode, "Second copy");
    const qint32 last = add(1001, 5, kPersonalMode, "Last");
    ASSERT_EQ(tables.GetIndexFromClipKey(-30999, kSharedMode), second);

    // Removing second moves last into its slot and lowers ClipCount by one. The earlier copy of
    // key -30999 then answers again.
    tables.removeRow(second);
    EXPECT_EQ(tables.ClipCount, last - 1);
    EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), second) << "the last row took the freed slot";
    EXPECT_EQ(tables.GetIndexFromClipKey(-30999, kSharedMode), first);
    EXPECT_EQ(tables.clipRows().size(), static_cast<std::size_t>(last)) << "the vacated slot is given back";

    // The row of key 1001, now in second's old slot, moves on into first's slot, leaving two rows:
    // 1001 and other.
    tables.removeRow(first);
    EXPECT_EQ(tables.GetIndexFromClipKey(-30999, kSharedMode), -1);
    EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), first);
    EXPECT_EQ(tables.GetIndexFromClipKey(-30998, kSharedMode), other);

    // Removing the row at ClipCount takes the last row itself, so no row moves.
    tables.removeRow(tables.ClipCount);
    EXPECT_EQ(tables.GetIndexFromClipKey(-30998, kSharedMode), -1);
    tables.removeRow(first);
    EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), -1);
    // With every added row gone, the table ends at the boundary again.
    EXPECT_EQ(tables.ClipCount, tables.SystemItemBoundary);
}

TEST_F(StartedTable, RowsAreFoundHoweverTheirFieldsWereFilled) {
    // Reserved, looked past while still empty, then filled without telling anyone.
    const qint32 quiet = tables.IncrementClipIndex();
    EXPECT_EQ(tables.GetIndexFromClipKey(2, kSharedMode), 2);
    // The key and mode are written directly into the row, and the lookup must still find it.
    tables.clip(quiet).lClipKey = -30999;
    tables.clip(quiet).DBMode = kSharedMode;
    EXPECT_EQ(tables.GetIndexFromClipKey(-30999, kSharedMode), quiet);

    // A key tried, refused and replaced in place after lookups had seen the row.
    const qint32 retried = add(-30998, 2, kSharedMode, "Retried");
    EXPECT_EQ(tables.GetIndexFromClipKey(-30998, kSharedMode), retried);
    // Rekeyed in place: the old key must stop answering, not return a row that now holds another
    // key.
    tables.clip(retried).lClipKey = -30997;
    EXPECT_EQ(tables.GetIndexFromClipKey(-30998, kSharedMode), -1);
    EXPECT_EQ(tables.GetIndexFromClipKey(-30997, kSharedMode), retried);

    // Key and mode both rewritten in place.
    tables.clip(quiet).lClipKey = 1001;
    tables.clip(quiet).DBMode = kPersonalMode;
    EXPECT_EQ(tables.GetIndexFromClipKey(-30999, kSharedMode), -1);
    EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), quiet);

    // Rewritten in place without a word: the old key must not answer with a row that now holds another item.
    tables.clip(retried).lClipKey = -30996;
    EXPECT_EQ(tables.GetIndexFromClipKey(-30997, kSharedMode), -1);
    EXPECT_EQ(tables.GetIndexFromClipKey(-30996, kSharedMode), retried);
}

TEST_F(StartedTable, MovingTheBoundaryMovesRowsBetweenTheRegions) {
    // The personal row and the built-in row 100 are both appended above the boundary.
    const qint32 personal = add(1001, 5, kPersonalMode, "Mine");
    const qint32 builtIn = add(100, -1, kBuiltInMode, "Search title");
    const qint32 loaded = tables.SystemItemBoundary;
    ASSERT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), personal);
    ASSERT_EQ(tables.GetIndexFromClipKey(100, kBuiltInMode), -1);

    // Raising the boundary to the last row puts both rows in the system region. The database key
    // is then no longer searched there, and the built-in key is.
    tables.SystemItemBoundary = tables.ClipCount;
    EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), -1);
    EXPECT_EQ(tables.GetIndexFromClipKey(100, kBuiltInMode), builtIn);

    // Lowering the boundary again restores the first answers.
    tables.SystemItemBoundary = loaded;
    EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), personal);
    EXPECT_EQ(tables.GetIndexFromClipKey(100, kBuiltInMode), -1);

    // Behind a reserved row that is still empty, rows up to the boundary itself are searched.
    tables.IncrementClipIndex();
    const qint32 unseen = appendRow(tables, 101, -1, kBuiltInMode, "", 0, kStyleBarBreak);
    tables.SystemItemBoundary = unseen;
    EXPECT_EQ(tables.GetIndexFromClipKey(101, kBuiltInMode), unseen);
}

// Runs six seeds of 4000 random steps each on one table. Steps reserve empty rows, reserve and
// fill rows, remove rows, rekey rows in place, move the boundary and sometimes reset the table. In
// between, lookups and paths are compared with scanLookup and RecursivePath.
TEST(ItemTableIndex, LookupsAndPathsMatchTheScansThroughEveryKindOfChange) {
    test::TempProfile profile;
    const qint32 builtInKeys[] = {-1, 2, 3, 5, 24, 100, 581, 582, 903};
    std::vector<qint32> databaseKeys;
    for (qint32 k = -30999; k <= -30993; ++k)
        databaseKeys.push_back(k);
    for (qint32 k = 1001; k <= 1004; ++k)
        databaseKeys.push_back(k);
    // The captions include padded text, text that is only spaces or empty, a trailing tab and a
    // non-ASCII letter, to cover the trimming rules.
    const QString captions[] = {"Alpha", "  Beta ", "", " ", "Gamma\t", QStringLiteral("\u0394elta")};

    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        // Returns a number from 0 to n-1 taken from the seeded generator, so a failing step can be
        // replayed with the same seed.
        auto pick = [&random](auto n) { return static_cast<qint32>(random() % static_cast<unsigned>(n)); };
        auto anyKey = [&] {
            // Three keys in four are database keys, most of them Shared.
            return pick(4) == 0 ? builtInKeys[pick(std::size(builtInKeys))]
                                : databaseKeys[pick(databaseKeys.size())];
        };
        auto anyMode = [&] { return pick(5) == 0 ? kPersonalMode : kSharedMode; };
        auto fill = [&](ClipRecord& row) {
            row.lClipKey = anyKey();
            // Built-in keys always get the built-in mode; database keys get Personal one time in
            // five and Shared otherwise.
            row.DBMode = IsDBKey(row.lClipKey) ? anyMode() : kBuiltInMode;
            row.lParentKey = anyKey();
            // One row in ten gets level -1, which hides it from paths.
            row.iLevel = static_cast<qint16>(pick(10) == 0 ? -1 : pick(7));
            row.sMenuText = captions[pick(std::size(captions))];
        };

        ItemTables tables(300, 190);
        tables.resetClipTable();
        RecursivePath reference(tables);
        for (int step = 0; step < 4000; ++step) {
            const int op = pick(100);
            // ClipCount is kept below 280 inside the capacity of 300. When the table is full, the
            // reserve branches fall through to the removal branch.
            if (op < 3 && tables.ClipCount < 280) {
                tables.IncrementClipIndex(); // stays empty until it is filled in place or removed
            } else if (op < 45 && tables.ClipCount < 280) {
                const qint32 i = tables.IncrementClipIndex();
                // A lookup between reserving the row and filling it sees the empty row, as the
                // fixed test above does.
                if (op < 15)
                    tables.GetIndexFromClipKey(
                        anyKey(),
                        pick(2) == 0 ? kSharedMode : kPersonalMode); // looks past the still empty row
                fill(tables.clip(i));
            } else if (op < 60 && tables.ClipCount >= 0) {
                // A random row from 0 to ClipCount is removed, which may be a root row or the last
                // row.
                tables.removeRow(pick(tables.ClipCount + 1));
            } else if (op < 66 && tables.ClipCount >= 0) {
                // A row rekeyed in place behind the index's back, as a creator retrying a refused key does.
                // Items keep their keys unique, so the new key is one no row holds yet.
                const qint32 i = pick(tables.ClipCount + 1);
                ClipRecord changed = tables.clip(i);
                fill(changed);
                // The new key is applied only if no row from 0 to ClipCount holds it already, so
                // keys stay unique.
                const bool taken =
                    std::any_of(tables.clipRows().begin(), tables.clipRows().begin() + tables.ClipCount + 1,
                                [&](const ClipRecord& r) { return r.lClipKey == changed.lClipKey; });
                if (!taken)
                    tables.clip(i) = changed;
            } else if (op < 70) {
                // Mostly a small system region at the bottom, now and then one beyond the last row.
                const qint32 top = pick(4) == 0 ? tables.ClipCount + 3 : tables.ClipCount / 4 + 2;
                // The boundary ranges from -1 to top - 2, so with top = ClipCount + 3 it can lie
                // one row past the last row.
                tables.SystemItemBoundary = pick(top) - 1;
            } else if (op < 71 && pick(20) == 0) {
                tables.resetClipTable();
            } else if (op < 90) {
                const qint32 key = anyKey();
                // Now and then the mode is any of the four, including modes no row of a database
                // key has.
                const DbMode mode = pick(8) == 0 ? *dbModeFromNumber(pick(4)) : anyMode();
                ASSERT_EQ(tables.GetIndexFromClipKey(key, mode), scanLookup(tables, key, mode))
                    << "step " << step << " key " << key << " mode " << toNumber(mode);
            } else {
                const qint32 key = anyKey();
                const DbMode mode = anyMode();
                const bool strip = pick(2) == 0;
                // Three calls in four reset the depth. The table and the reference are called only
                // here and always in pairs, so a call without reset continues from the same depth
                // in both.
                const bool reset = pick(4) != 0;
                bool stripArg = strip;
                ASSERT_EQ(tables.getFullyQualifiedName(key, mode, stripArg, reset),
                          reference(key, mode, strip, reset))
                    << "step " << step << " key " << key << " mode " << toNumber(mode) << " reset " << reset;
            }
        }
        // After the steps, every key is checked in every mode, not only the keys the steps
        // happened to pick.
        for (const DbMode mode : {kModeBuiltIn, kModeShared, kModePersonal, kModeTemporary}) {
            for (qint32 key : databaseKeys)
                EXPECT_EQ(tables.GetIndexFromClipKey(key, mode), scanLookup(tables, key, mode)) << key;
            for (qint32 key : builtInKeys)
                EXPECT_EQ(tables.GetIndexFromClipKey(key, mode), scanLookup(tables, key, mode)) << key;
        }
    }
    // None of these operations may log a failure.
    EXPECT_TRUE(profile.logText().isEmpty()) << profile.logText().toStdString();
}

// --- Paths -----------------------------------------------------------------------------------------------

TEST_F(StartedTable, PathsJoinTrimmedCaptionsFromTheTopFolderDown) {
    // Accounts has padded spaces, and the nameless folder -30997 sits between Accounts and Deep.
    // Hidden has level -1; -30993 points to a parent that has no row. Two Personal rows form their
    // own path.
    add(-30999, 2, kSharedMode, "  Accounts  ");
    add(-30998, -30999, kSharedMode, "Login", 2);
    add(-30997, -30999, kSharedMode, "", 2, kStyleFolder);
    add(-30996, -30997, kSharedMode, "Deep", 3);
    add(-30995, 2, kSharedMode, "Hidden", -1);
    add(-30994, -30995, kSharedMode, "Below hidden", 2);
    add(-30993, -30500, kSharedMode, "Lost parent");
    add(-30992, 2, kSharedMode, "\tTabbed ");
    add(1001, 5, kPersonalMode, "Notes");
    add(1002, 1001, kPersonalMode, " Meeting", 2);
    struct Case {
        qint32 key;
        DbMode mode;
        bool strip;
        QString path;
    };
    // Expected paths per key. Rows below a hidden folder or a lost parent start their path from
    // their own name.
    const Case cases[] = {
        {-30999, kSharedMode, true, "Accounts"},
        {-30998, kSharedMode, true, "Accounts > Login"},
        {-30998, kSharedMode, false, " > Accounts > Login"},
        {-30996, kSharedMode, true, "Accounts > Deep"}, // a folder without caption adds nothing
        {-30997, kSharedMode, true, "Accounts"},
        {-30995, kSharedMode, true, ""}, // negative level
        {-30994, kSharedMode, true, "Below hidden"},
        {-30993, kSharedMode, true, "Lost parent"},
        {-30992, kSharedMode, true, "\tTabbed"}, // only spaces are trimmed
        {1002, kPersonalMode, true, "Notes > Meeting"},
        {-30998, kPersonalMode, true, ""},
        {-30500, kSharedMode, true, ""},
        {2, kBuiltInMode, true, ""},
        {582, kBuiltInMode, true, ""},
    };
    for (const Case& c : cases) {
        bool strip = c.strip;
        // For stripped cases, storedPath must give the same text as getFullyQualifiedName.
        EXPECT_EQ(tables.getFullyQualifiedName(c.key, c.mode, strip, true), c.path) << c.key;
        if (c.strip) {
            EXPECT_EQ(tables.storedPath(c.key, c.mode).toString(), c.path) << c.key;
        }
    }
}

// A row keeps its path as it was computed; the rows of one folder hold one copy of the folder's part, and a
// name that needed no trimming is its caption's text.
TEST_F(StartedTable, StoredPathsShareTheirTextAndKeepIt) {
    // Two texts in one folder; only Logout's caption needs trimming.
    add(-30999, 2, kSharedMode, "Accounts", 1, kStyleFolder);
    add(-30998, -30999, kSharedMode, "Team", 2, kStyleFolder);
    const qint32 login = add(-30997, -30998, kSharedMode, "Login", 3);
    const qint32 logout = add(-30996, -30998, kSharedMode, " Logout ", 3);
    // Each text keeps the path computed now in its record, as the loader does.
    for (qint32 row : {login, logout}) {
        ClipRecord& record = tables.clip(row);
        record.fullyQualifiedName = tables.storedPath(record.lClipKey, kSharedMode);
    }
    const ItemPath& loginPath = tables.clip(login).fullyQualifiedName;
    const ItemPath& logoutPath = tables.clip(logout).fullyQualifiedName;
    EXPECT_EQ(loginPath.toString(), "Accounts > Team > Login");
    EXPECT_EQ(logoutPath.toString(), "Accounts > Team > Logout");
    // Both paths point to the same data for the folder part, so the folder text is held once.
    EXPECT_EQ(loginPath.folder().constData(), logoutPath.folder().constData());
    // Login needed no trimming, so the name part points into the caption's own buffer.
    EXPECT_EQ(loginPath.parts()[2].data(), tables.clip(login).sMenuText.constData());

    // Renaming the folder changes the paths computed afterwards, not the ones kept.
    tables.clip(tables.GetIndexFromClipKey(-30998, kSharedMode)).sMenuText = "Staff";
    tables.clip(login).sMenuText = "Sign in";
    EXPECT_EQ(loginPath.toString(), "Accounts > Team > Login");
    EXPECT_EQ(tables.storedPath(-30997, kSharedMode).toString(), "Accounts > Staff > Sign in");
}

TEST_F(StartedTable, PathsStopAfterElevenNames) {
    // N1 (key -30999) sits under root 2, and each of N2 to N15 sits under the previous one, with
    // keys up to -30985.
    qint32 parent = 2;
    for (int n = 1; n <= 15; ++n) {
        add(-31000 + n, parent, kSharedMode, QStringLiteral("N%1").arg(n), static_cast<qint16>(n));
        parent = -31000 + n;
    }
    // A loop of three: A below B below C below A.
    add(-30900, -30899, kSharedMode, "A");
    add(-30899, -30898, kSharedMode, "B");
    add(-30898, -30900, kSharedMode, "C");

    // Eleven names are reached before the limit, so N1 to N4 are cut off.
    EXPECT_EQ(pathOf(tables, -30985, kSharedMode),
              "N5 > N6 > N7 > N8 > N9 > N10 > N11 > N12 > N13 > N14 > N15");
    // In the loop, the path also ends after eleven names, with A last.
    EXPECT_EQ(pathOf(tables, -30900, kSharedMode), "B > A > C > B > A > C > B > A > C > B > A");
    // N10's chain ends at root 2 after ten names. The last call of this walk, for root 2, is at
    // depth 11.
    EXPECT_EQ(pathOf(tables, -30990, kSharedMode), "N1 > N2 > N3 > N4 > N5 > N6 > N7 > N8 > N9 > N10");

    // Without reset the depth goes on from the previous call: after a deep path only the item's own name is
    // left; after a top-level item's path (two calls deep) there is room for nine names.
    EXPECT_EQ(pathOf(tables, -30985, kSharedMode, false), "N15");
    // This walk visits N1 at depth 1 and root 2 at depth 2. The next call without reset starts at
    // depth 3, so nine names fit: N15 down to N7.
    pathOf(tables, -30999, kSharedMode);
    const QString lastNine = "N7 > N8 > N9 > N10 > N11 > N12 > N13 > N14 > N15";
    EXPECT_EQ(pathOf(tables, -30985, kSharedMode, false), lastNine);
}

// --- Children and help -----------------------------------------------------------------------------------

TEST_F(StartedTable, ChildTestsMatchParentAndMode) {
    // Accounts holds Login, Reports and Memo, plus a Personal Reports and a second Shared Reports
    // appended last.
    add(-30999, 2, kSharedMode, "Accounts", 1, kStyleFolder);
    const qint32 login = add(-30998, -30999, kSharedMode, "Login", 2);
    const qint32 reports = add(-30997, -30999, kSharedMode, "Reports", 2, kStyleFolder);
    add(-30996, -30999, kSharedMode, "Memo", 2);
    add(1001, -30999, kPersonalMode, "Reports", 2, kStyleFolder);
    const qint32 reportsAgain = add(-30995, -30999, kSharedMode, "Reports", 2, kStyleFolder);

    // Root 24 has the built-in folder Case below it in the system region, and that region is
    // searched here. In Shared mode root 24 has no child.
    EXPECT_TRUE(tables.DoChildItemsExistClip(24, kBuiltInMode)) << "the system region is searched too";
    EXPECT_FALSE(tables.DoChildItemsExistClip(24, kSharedMode));
    // The Personal Reports makes Accounts a parent in Personal mode too.
    EXPECT_TRUE(tables.DoChildItemsExistClip(-30999, kPersonalMode));
    EXPECT_FALSE(tables.DoChildItemsExistClip(-30998, kSharedMode));

    // The vector is filled beforehand to show that GetChildIndexes replaces its content. The
    // return value is one less than the count of children: 3 for four here.
    std::vector<qint32> indexes{7, 7, 7};
    EXPECT_EQ(tables.GetChildIndexes(-30999, kSharedMode, indexes), 3);
    // The rows come newest first: reportsAgain, Memo (which is at reports + 1), Reports and Login.
    // The Personal row is left out.
    EXPECT_EQ(indexes, (std::vector<qint32>{reportsAgain, reports + 1, reports, login}));
    struct NoChildren {
        qint32 parent;
        DbMode mode;
    };
    for (const NoChildren& c : {NoChildren{-30998, kSharedMode}, NoChildren{581, kBuiltInMode},
                                NoChildren{-30999, kTemporaryMode}}) {
        // With no children the return is -1, and the vector is left holding one element.
        EXPECT_EQ(tables.GetChildIndexes(c.parent, c.mode, indexes), -1) << c.parent;
        EXPECT_EQ(indexes.size(), 1u) << c.parent;
    }

    struct Find {
        QString caption;
        qint32 parent;
        DbMode mode;
        qint32 key;
    };
    // The match is on exact, case-sensitive captions of folders in the given parent and mode, and
    // the newest row is met first. Memo is not a folder, and the built-in Case is not found
    // because system rows are not searched.
    const Find finds[] = {
        {"Reports", -30999, kSharedMode, -30995}, // the row appended last is met first
        {"reports", -30999, kSharedMode, -1},     {"Memo", -30999, kSharedMode, -1}, // not a folder
        {"Reports", -30999, kPersonalMode, 1001}, {"Reports", 2, kSharedMode, -1},
        {"Case", 24, kBuiltInMode, -1}, // System rows are not searched
    };
    for (const Find& f : finds)
        EXPECT_EQ(tables.FindChildFolderKey(f.caption, f.parent, f.mode), f.key) << f.caption.toStdString();
}

TEST(ItemHelp, FirstLineOfTheKeyWithinTheCount) {
    ItemTables tables;
    // helpRows holds four lines but HelpCount is 2, so only rows 0 to 2 are searched and 583 has
    // no help. For 581, the first line wins.
    tables.helpRows() = {{581, "first"}, {582, "other"}, {581, "second"}, {583, "beyond the count"}};
    tables.HelpCount = 2;
    EXPECT_EQ(tables.helpFor(581), "first");
    EXPECT_EQ(tables.helpFor(582), "other");
    EXPECT_EQ(tables.helpFor(583), "");
}

// --- Growth ----------------------------------------------------------------------------------------------

TEST(ItemTableGrowth, AppendingBeyondTheCapacityGrowsAndKeepsRows) {
    struct Case {
        const char* name;
        std::function<qint32(ItemTables&)> append;
        qint32 step;
    };
    // Past the capacity, IncrementClipIndex grows the table by 1000 rows and appendLoadedRow by
    // 100.
    const Case cases[] = {
        {"IncrementClipIndex", [](ItemTables& t) { return t.IncrementClipIndex(); }, 1000},
        {"appendLoadedRow", [](ItemTables& t) { return t.appendLoadedRow(); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemTables tables(4, 190);
        // Rows 0 to 4 fit a capacity of 4, since the capacity is the highest index usable before
        // growing.
        for (qint32 i = 0; i <= 4; ++i) {
            ASSERT_EQ(c.append(tables), i);
            tables.clip(i).lClipKey = 1001 + i;
            tables.clip(i).DBMode = kPersonalMode;
            tables.clip(i).sMenuText = QStringLiteral("Row %1").arg(i);
        }
        EXPECT_EQ(tables.ClipCapacity, 4);
        // Past the capacity by one step, and then through several moves of the storage.
        for (qint32 i = 5; i <= 3 * c.step; ++i) {
            ASSERT_EQ(c.append(tables), i);
            ClipRecord& row = tables.clip(i);
            EXPECT_EQ(row.lClipKey, 0) << "a reserved row starts empty: " << i;
            EXPECT_TRUE(row.sMenuText.isEmpty()) << i;
            row.lClipKey = 1001 + i;
            row.DBMode = kPersonalMode;
            row.sMenuText = QStringLiteral("Row %1").arg(i);
            if (i == 5) {
                EXPECT_EQ(tables.ClipCount, 5);
                // The first row beyond the capacity grows the table by exactly one step.
                EXPECT_EQ(tables.ClipCapacity, 4 + c.step);
            }
        }
        EXPECT_EQ(tables.ClipCapacity, 4 + 3 * c.step);
        // Every row keeps its caption and its lookup after the growth.
        for (qint32 i = 0; i <= tables.ClipCount; ++i) {
            ASSERT_EQ(tables.clip(i).sMenuText, QStringLiteral("Row %1").arg(i));
            ASSERT_EQ(tables.GetIndexFromClipKey(1001 + i, kPersonalMode), i);
        }

        // After a reset no row answers, and the next reserved row is row 0 with none of the old
        // row's data.
        tables.resetClipTable();
        EXPECT_EQ(tables.ClipCount, -1);
        EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), -1);
        ASSERT_EQ(tables.IncrementClipIndex(), 0);
        EXPECT_TRUE(tables.clip(0).sMenuText.isEmpty()) << "a row of the previous build came back";
    }
}

// The capacity is where the table grows, not storage held from the start: the default one is tens of
// thousands of rows that a small installation never fills.
TEST(ItemTableGrowth, StorageFollowsTheRowsInUse) {
    // A capacity of 64000 reserves no storage at construction.
    ItemTables tables(64000, 190);
    EXPECT_EQ(tables.clipRows().capacity(), 0u);
    EXPECT_EQ(tables.helpRows().capacity(), 0u);
    for (int i = 0; i < 100; ++i)
        tables.clip(tables.IncrementClipIndex()).lClipKey = 1001 + i;
    // 100 rows need storage far below the capacity.
    EXPECT_LT(tables.clipRows().capacity(), 1000u);
    EXPECT_EQ(tables.ClipCapacity, 64000);

    // A removed row gives its place back, and the moved row answers from the place it took.
    tables.clip(99).DBMode = tables.clip(10).DBMode = kPersonalMode;
    // Removing row 10 moves row 99 (key 1100) into slot 10 and shrinks the storage to 99 rows.
    tables.removeRow(10);
    EXPECT_EQ(tables.ClipCount, 98);
    EXPECT_EQ(tables.clipRows().size(), 99u);
    EXPECT_EQ(tables.GetIndexFromClipKey(1100, kPersonalMode), 10);
    // The next reserved row is 99 again and starts empty: no data from the moved row remains in
    // it.
    EXPECT_EQ(tables.IncrementClipIndex(), 99);
    EXPECT_EQ(tables.clip(99).lClipKey, 0);

    // The storage is made large by hand, and the reset must release it rather than keep the larger
    // size.
    tables.clipRows().resize(30000);
    tables.resetClipTable();
    EXPECT_EQ(tables.clipRows().capacity(), 0u) << "the storage of a larger build stays behind";
}

// --- Failures --------------------------------------------------------------------------------------------

TEST(ItemTableFailures, AreLoggedAndGiveNeutralResults) {
    struct Case {
        const char* module;
        const char* procedure;
        std::function<void()> act;
    };
    // Each case is expected to log its module and procedure and give a neutral result. The cases
    // are: a ClipCount past the stored rows; a capacity next to the 32-bit limit; a column of 0
    // for SortStringArray; and a last index of 3 on a three-row vector.
    const Case cases[] = {
        {"MivoraCommon.", "GetIndexFromClipKey",
         [] {
             // A counter beyond the rows the table holds.
             ItemTables tables(10, 190);
             tables.ClipCount = 50;
             EXPECT_EQ(tables.GetIndexFromClipKey(1001, kPersonalMode), -1);
         }},
        {"DBTeam.", "IncrementClipIndex",
         [] {
             ItemTables tables(10, 190);
             tables.ClipCapacity = std::numeric_limits<qint32>::max() - 500;
             tables.ClipCount = tables.ClipCapacity;
             // A failed reservation returns -1. Returning 0 would point callers at the root title
             // row.
             EXPECT_EQ(tables.IncrementClipIndex(), -1) << "never row 0, the root title";
             EXPECT_EQ(tables.ClipCount, std::numeric_limits<qint32>::max() - 500) << "nothing was reserved";
         }},
        {"Win32.", "SortStringArray",
         [] {
             std::vector<QString> lines{"c", "b", "a"};
             SortStringArray(lines, 0, 2, 0);
             EXPECT_EQ(lines, (std::vector<QString>{"c", "b", "a"}));
         }},
        {"Win32.", "SortByMenuText",
         [] {
             std::vector<ClipRecord> rows(3);
             rows[0].sMenuText = "b";
             rows[1].sMenuText = "a";
             SortByMenuText(0, 3, rows);
             EXPECT_EQ(rows[0].sMenuText, "b");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        // Each case gets a fresh profile, so the log holds only that case's line.
        test::TempProfile profile;
        c.act();
        // The log line ends in CR LF, directly after the module and procedure.
        EXPECT_TRUE(profile.logText().contains(QStringLiteral("%1%2\r\n").arg(c.module, c.procedure)))
            << profile.logText().toStdString();
    }
}

// --- Sorts -----------------------------------------------------------------------------------------------

QString randomText(std::mt19937& random) {
    // Mixes capitals, small letters, a space, an accented letter and a digit, so that ordering by
    // code unit is exercised.
    static const QChar alphabet[] = {u'a', u'b', u'B', u'Z', u' ', QChar(0x00E9), u'1'};
    QString text;
    // Texts are 0 to 4 characters long, so empty texts occur.
    for (unsigned n = random() % 5; n > 0; --n)
        text += alphabet[random() % std::size(alphabet)];
    return text;
}

std::vector<ClipRecord> randomRecords(std::mt19937& random, int count) {
    std::vector<ClipRecord> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[i].lClipKey = i; // identifies the record after it moved
        // Levels range from -1 to 6.
        rows[i].iLevel = static_cast<qint16>(static_cast<int>(random() % 8) - 1);
        rows[i].sMenuText = randomText(random);
        // Paths come both as one text and in the parts a stored path keeps; the sorts must see the joined
        // text.
        rows[i].fullyQualifiedName =
            random() % 2 ? ItemPath(randomText(random)) : ItemPath(randomText(random), randomText(random));
    }
    return rows;
}

// Each entry pairs a sort with the order it must produce, so one checker serves all three sorts.
struct RecordSort {
    const char* name;
    void (*sort)(qint32, qint32, std::vector<ClipRecord>&);
    std::function<bool(const ClipRecord&, const ClipRecord&)> less;
};

const RecordSort kRecordSorts[] = {
    {"SortByLevelClip", SortByLevelClip,
     [](const ClipRecord& a, const ClipRecord& b) { return a.iLevel < b.iLevel; }},
    {"SortByMenuText", SortByMenuText,
     [](const ClipRecord& a, const ClipRecord& b) { return a.sMenuText < b.sMenuText; }},
    {"SortByQualifierMenuText", SortByQualifierMenuText,
     [](const ClipRecord& a, const ClipRecord& b) {
         // The key is the joined path text followed by the caption, compared as plain QString
         // order.
         return a.fullyQualifiedName.toString() + a.sMenuText < b.fullyQualifiedName.toString() + b.sMenuText;
     }},
};

// Sorted by `less` within first..last, the same records there, and untouched outside.
template <typename T, typename Less, typename Id>
void expectSortedRange(const std::vector<T>& before, const std::vector<T>& after, qint32 first, qint32 last,
                       const Less& less, const Id& id) {
    // The checker requires three things: no neighbours in first..last are out of order, every row
    // outside the range is unchanged, and the keys inside the range are the same multiset as
    // before.
    ASSERT_EQ(before.size(), after.size());
    for (qint32 i = first; i < last; ++i)
        ASSERT_FALSE(less(after[i + 1], after[i])) << "rows " << i << " and " << i + 1 << " out of order";
    // The ids are collected and sorted on both sides so that the multisets can be compared
    // whatever the sort did with equal keys.
    std::vector<decltype(id(before[0]))> was;
    std::vector<decltype(id(before[0]))> is;
    for (qint32 i = 0; i < static_cast<qint32>(before.size()); ++i) {
        if (i < first || i > last) {
            EXPECT_EQ(id(after[i]), id(before[i])) << "row " << i << " lies outside the range";
        } else {
            was.push_back(id(before[i]));
            is.push_back(id(after[i]));
        }
    }
    std::sort(was.begin(), was.end());
    std::sort(is.begin(), is.end());
    EXPECT_EQ(was, is);
}

TEST(ItemSorts, RecordSortsOrderRandomRangesByTheirKey) {
    std::mt19937 random(7);
    for (const RecordSort& s : kRecordSorts) {
        SCOPED_TRACE(s.name);
        // Twenty random ranges per sort, starting between 0 and 49 and ending between 250 and 299
        // in a table of 300.
        for (int round = 0; round < 20; ++round) {
            const auto before = randomRecords(random, 300);
            auto rows = before;
            const qint32 first = static_cast<qint32>(random() % 50);
            const qint32 last = 250 + static_cast<qint32>(random() % 50);
            s.sort(first, last, rows);
            expectSortedRange(before, rows, first, last, s.less,
                              [](const ClipRecord& r) { return r.lClipKey; });
        }
    }
}

TEST(ItemSorts, QualifiedSortComparesTheJoinedText) {
    // Joined, "AC" comes after "AB" although "A" comes before "AB"; capitals come before small letters.
    std::vector<ClipRecord> rows(4);
    // The joined keys are "AC", "AB", "a" and "Bz". In code-unit order they run "AB", "AC", "Bz",
    // "a", which gives the order 1, 0, 3, 2.
    const QString texts[][2] = {{"A", "C"}, {"AB", ""}, {"a", ""}, {"B", "z"}};
    for (int i = 0; i < 4; ++i) {
        rows[i].fullyQualifiedName = texts[i][0];
        rows[i].sMenuText = texts[i][1];
        rows[i].lClipKey = i;
    }
    SortByQualifierMenuText(0, 3, rows);
    std::vector<qint32> order;
    for (const ClipRecord& r : rows)
        order.push_back(r.lClipKey);
    EXPECT_EQ(order, (std::vector<qint32>{1, 0, 3, 2}));
}

TEST(ItemSorts, TrivialRangesAndEqualKeys) {
    std::mt19937 random(11);
    for (const RecordSort& s : kRecordSorts) {
        SCOPED_TRACE(s.name);
        const auto before = randomRecords(random, 10);
        // A single row, an empty range and two reversed ranges must all leave the rows as they
        // were.
        for (auto [first, last] : {std::pair{4, 4}, std::pair{5, 4}, std::pair{0, -1}, std::pair{9, 0}}) {
            auto rows = before;
            s.sort(first, last, rows);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(rows[i].lClipKey, before[i].lClipKey) << first << ".." << last;
        }
        // A full table of equal keys with a few smaller ones among them (all items on one level, one caption
        // used everywhere): one pass settles them, where peeling one row per level took quadratic time or
        // nested too deep to finish.
        constexpr int kRows = 30000;
        std::vector<ClipRecord> equal(kRows);
        for (int i = 0; i < kRows; ++i) {
            // One row in 5000 has the smaller key, so nearly all 30000 keys are equal.
            const bool smaller = i % 5000 == 4999;
            equal[i].lClipKey = i;
            equal[i].iLevel = smaller ? 1 : 3;
            equal[i].sMenuText = smaller ? "Other" : "Same";
            equal[i].fullyQualifiedName = smaller ? ItemPath("A", "") : ItemPath("Same", "Folder");
        }
        const auto equalBefore = equal;
        QElapsedTimer clock;
        clock.start();
        s.sort(0, kRows - 1, equal);
        // The time limit is one second.
        EXPECT_LT(clock.elapsed(), 1000) << "equal keys must not make the sort quadratic";
        expectSortedRange(equalBefore, equal, 0, kRows - 1, s.less,
                          [](const ClipRecord& r) { return r.lClipKey; });
    }
}

TEST(ItemSorts, StringSortUsesTheTextFromTheStartColumn) {
    struct Case {
        std::vector<QString> lines;
        qint32 first;
        qint32 last;
        qint16 column;
        std::vector<QString> sorted;
    };
    // The column counts from 1, and the text from that column on is compared. In the first case,
    // column 2 compares "b", "a" and "c". A line shorter than the column compares as empty, so "x"
    // goes first. Ranges 1..2, 1..1 and 1..0 leave the rows outside them, or all rows, as they
    // were.
    const Case cases[] = {
        {{"zb", "ya", "xc"}, 0, 2, 2, {"ya", "zb", "xc"}},
        {{"abc", "x", "abd"}, 0, 2, 3, {"x", "abc", "abd"}}, // shorter than the column: the empty text
        {{"b", "B", "a", "A"}, 0, 3, 1, {"A", "B", "a", "b"}},
        {{QStringLiteral("\u00e9"), "z", "Z"}, 0, 2, 1, {"Z", "z", QStringLiteral("\u00e9")}},
        {{"d", "c", "b", "a"}, 1, 2, 1, {"d", "b", "c", "a"}},
        {{"b", "a"}, 1, 1, 1, {"b", "a"}},
        {{"b", "a"}, 1, 0, 1, {"b", "a"}},
    };
    for (const Case& c : cases) {
        auto lines = c.lines;
        SortStringArray(lines, c.first, c.last, c.column);
        EXPECT_EQ(lines, c.sorted) << c.lines.front().toStdString() << " column " << c.column;
    }

    std::mt19937 random(5);
    // 400 random lines are sorted only in rows 10 to 389. Column 1 compares whole lines and column
    // 3 skips two characters.
    for (qint16 column : {qint16(1), qint16(3)}) {
        std::vector<QString> before(400);
        for (QString& line : before)
            line = randomText(random) + randomText(random);
        auto lines = before;
        SortStringArray(lines, 10, 389, column);
        expectSortedRange(
            before, lines, 10, 389,
            [column](const QString& a, const QString& b) { return a.mid(column - 1) < b.mid(column - 1); },
            [](const QString& s) { return s; });
    }
}

// --- A full-size table -------------------------------------------------------------------------------------

// The start-up load appends every row and computes its path at once; a later pass looks every row up again.
// How fast that is belongs to bench/load_bench; here the answers at full size must be those of the scans.
TEST(ItemTableAtFullSize, ThirtyThousandLoadedRowsKeepTheirPathsAndLookups) {
    // Each database gets 15000 rows: folders on five levels (5, then 20, 80, 320 and 1280, which
    // is 1705 in all), then texts at level 6. Shared keys start at -30999 and Personal keys at
    // 1001.
    ItemTables tables(64000, 190);
    tables.resetClipTable();
    for (DbMode mode : {kSharedMode, kPersonalMode}) {
        qint32 next = mode == kSharedMode ? -30999 : 1001;
        auto load = [&](qint32 parent, qint16 level, qint32 style, const QString& caption) {
            const qint32 i = tables.appendLoadedRow();
            ClipRecord& row = tables.clip(i);
            // The row is cleared first, so only the fields set here count.
            row = ClipRecord{};
            row.lClipKey = next++;
            row.lParentKey = parent;
            row.bMenuStyle = style;
            row.sMenuText = caption;
            row.iLevel = level;
            row.DBMode = mode;
            // The path is computed while loading, after the row's parents are already in the
            // table.
            row.fullyQualifiedName = tables.storedPath(row.lClipKey, mode);
            return row.lClipKey;
        };
        std::vector<qint32> folders{mode == kSharedMode ? 2 : 5};
        int count = 0;
        for (qint16 level = 1; level <= 5; ++level) {
            std::vector<qint32> children;
            for (qint32 parent : folders)
                for (int i = 0; i < (level == 1 ? 5 : 4); ++i, ++count)
                    children.push_back(
                        load(parent, level, kStyleFolder, QStringLiteral("Folder %1").arg(count)));
            folders = std::move(children);
        }
        // The texts are spread round-robin over the 1280 folders of level 5.
        for (int i = 0; count < 15000; ++i, ++count)
            load(folders[i % folders.size()], 6, kStyleText, QStringLiteral("Item %1").arg(i));
    }
    // 30000 rows in all, which is index 29999.
    ASSERT_EQ(tables.ClipCount, 29999);
    for (qint32 i = 0; i <= tables.ClipCount; ++i) {
        const ClipRecord& row = tables.clip(i);
        // Every row must be found at its own index, and its path computed now must match the one
        // kept at load.
        ASSERT_EQ(tables.GetIndexFromClipKey(row.lClipKey, row.DBMode), i);
        ASSERT_EQ(pathOf(tables, row.lClipKey, row.DBMode), row.fullyQualifiedName.toString());
    }
}

// Keys fit 16 bits, rows do not: a table with Shared and Personal items fills more rows than 32767, and every
// scan must reach all of them.
TEST(ItemTableAtFullSize, RowsBeyondSixteenBitsAreReachedByEveryScan) {
    test::TempProfile profile;
    ItemTables tables(64000, 190);
    tables.resetClipTable();
    // 20000 Shared rows, with keys -30999 to -11000, followed by 20000 Personal rows, with keys
    // 1001 to 21000.
    for (qint32 i = 0; i < 40000; ++i) {
        const qint32 row = tables.appendLoadedRow();
        ClipRecord& record = tables.clip(row);
        const bool shared = i < 20000;
        record.lClipKey = shared ? -30999 + i : 1001 + (i - 20000);
        record.DBMode = shared ? kSharedMode : kPersonalMode;
        record.lParentKey = shared ? 2 : 5;
        record.sMenuText = QStringLiteral("Item %1").arg(i);
    }
    ClipRecord& last = tables.clip(39999); // key 21000, below the row of key 20999
    // Row 39999 becomes a folder below key 20999 at row 39998, so every child query has to reach
    // past row 32767.
    last.lParentKey = 20999;
    last.bMenuStyle = kStyleFolder;
    EXPECT_EQ(tables.GetIndexFromClipKey(20999, kPersonalMode), 39998);
    EXPECT_EQ(tables.GetIndexFromClipKey(21000, kPersonalMode), 39999);
    EXPECT_TRUE(tables.DoChildItemsExistClip(20999, kPersonalMode));
    EXPECT_EQ(tables.FindChildFolderKey("Item 39999", 20999, kPersonalMode), 21000);
    std::vector<qint32> children;
    // One child gives a return of 0.
    EXPECT_EQ(tables.GetChildIndexes(20999, kPersonalMode, children), 0);
    EXPECT_EQ(children, std::vector<qint32>{39999});
    // Removing row 0 moves the last row, key 21000, to the front.
    tables.removeRow(0);
    EXPECT_EQ(tables.GetIndexFromClipKey(21000, kPersonalMode), 0) << "the last row moved to the front";
    // Nothing about rows beyond 16 bits may be logged as a failure.
    EXPECT_TRUE(profile.logText().isEmpty()) << profile.logText().toStdString();
}

} // namespace
