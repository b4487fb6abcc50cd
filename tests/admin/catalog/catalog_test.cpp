/*
 * Checks the built-in catalog, the default options text and the default key file before they reach
 * a database. The catalog tests take systemCatalog() as a list: unique keys in range, one
 * described text entry per runnable command, parent links, levels and sort positions that let the
 * menus be built in order, and texts that need no escaping. StoredQueries fills the item schema
 * with ten planted rows on SQLite and Postgres and checks what stored queries 1 and 2 return.
 * DefaultOptions feeds the default options text to the real reader, and the key tests parse the
 * default key file with a local reading of the hot-key grammar.
 */
#include "TestSupport.h"
#include "admin/catalog/DefaultFiles.h"
#include "admin/catalog/SystemCatalog.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "store/Schema.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace mivora::admin {
namespace {

// Keys the dispatch runs as text commands, spreadsheet tools, the Organizer and the clipboard clear.
const std::set<int> kCommandKeys = {
    582, 583, 585, 587, 588, 592, 593, 594, 598, 599, 600, 602, 603, 607, 609, 610, 612, 613, 615,
    619, 620, 622, 623, 627, 628, 629, 630, 632, 633, 635, 636, 640, 641, 643, 644, 648, 649, 653,
    654, 656, 658, 663, 664, 665, 668, 669, 671, 672, 676, 677, 678, 680, 681, 682, 687, 688, 689,
    692, 696, 697, 698, 721, 723, 724, 725, 726, 798, 799, 806, 807, 801, 802, 803, 805, 714, 715,
};

// emplace keeps the first item of a repeated key; the uniqueness test reports any repeat.
std::map<int, CatalogItem> catalogByKey() {
    std::map<int, CatalogItem> byKey;
    for (const CatalogItem& item : systemCatalog())
        byKey.emplace(item.key, item);
    return byKey;
}

TEST(SystemCatalog, KeysAreUniqueAndInTheSystemRange) {
    std::set<int> seen;
    for (const CatalogItem& item : systemCatalog()) {
        // Keys run from 581 to 807 inclusive; a failed insert into the set marks a repeat.
        EXPECT_TRUE(item.key >= 581 && item.key <= 807) << item.key;
        EXPECT_TRUE(seen.insert(item.key).second) << "duplicate key " << item.key;
    }
}

// Each key the program can run needs exactly one selectable entry, and no selectable System entry may carry
// a key that runs nothing.
TEST(SystemCatalog, EveryCommandKeyHasOneDescribedCommandItem) {
    const auto byKey = catalogByKey();
    // Each command key must be a text entry of the system category with a caption and a help text
    // longer than 20 characters after trimming; the second loop makes the match two-way, so a
    // system text entry outside kCommandKeys fails.
    for (int key : kCommandKeys) {
        const auto found = byKey.find(key);
        ASSERT_NE(found, byKey.end()) << "no item for command " << key;
        const CatalogItem& item = found->second;
        EXPECT_EQ(item.menuStyle, kStyleText) << key;
        EXPECT_EQ(item.category, kCategorySystemItem) << key;
        EXPECT_STRNE(item.caption, "") << key;
        ASSERT_NE(item.help, nullptr) << key;
        EXPECT_GT(QString::fromUtf8(item.help).trimmed().size(), 20) << key;
    }
    for (const CatalogItem& item : systemCatalog()) {
        if (item.category == kCategorySystemItem && item.menuStyle == kStyleText) {
            EXPECT_TRUE(kCommandKeys.count(item.key)) << "command item without a command: " << item.key;
        }
    }
}

// The menus are built level by level from the parent links, so a broken link or a wrong level leaves an
// entry in a popup that is never shown; equal sort positions make the order inside a menu depend on the
// database.
TEST(SystemCatalog, TreeLinksLevelsAndOrderAreConsistent) {
    const auto byKey = catalogByKey();
    std::set<int> keysSoFar;
    std::map<int, std::set<int>> positionsByParent;
    std::map<int, int> textEntriesByFolder;
    // Catalog order matters: keysSoFar holds only the keys already passed, so a parent must come
    // before its children. Entries at the text manipulation root are level 1, others one deeper
    // than their folder.
    for (const CatalogItem& item : systemCatalog()) {
        if (item.parentKey == kTextManipulationRootKey) {
            EXPECT_EQ(item.level, 1) << item.key;
        } else {
            const auto parent = byKey.find(item.parentKey);
            ASSERT_NE(parent, byKey.end()) << item.key << " has unknown parent " << item.parentKey;
            EXPECT_EQ(parent->second.menuStyle, kStyleFolder) << item.key;
            EXPECT_EQ(item.level, parent->second.level + 1) << item.key;
            EXPECT_TRUE(keysSoFar.count(item.parentKey)) << item.key << " comes before its parent";
        }
        keysSoFar.insert(item.key);
        // Sort positions must differ within one parent; under different parents they may repeat.
        EXPECT_TRUE(positionsByParent[item.parentKey].insert(item.sortPosition).second)
            << "sort position " << item.sortPosition << " used twice in " << item.parentKey;
        if (item.menuStyle == kStyleText)
            ++textEntriesByFolder[item.parentKey];
    }
    // Only direct text children are counted, so a folder holding only subfolders or disabled
    // entries counts as empty.
    for (const CatalogItem& item : systemCatalog()) {
        if (item.menuStyle == kStyleFolder) {
            EXPECT_GT(textEntriesByFolder[item.key], 0) << "empty folder " << item.key;
        }
    }
}

// Captions are decorated by the program (hot keys) and help lines are read back without unescaping, so
// neither may carry key text, quote characters or blanks that the store's escaping would change.
TEST(SystemCatalog, TextsSurviveStorageUnchanged) {
    for (const CatalogItem& item : systemCatalog()) {
        // Captions must be non-blank, free of leading and trailing blanks, at most 60 characters
        // long and without '['; neither caption nor help may hold the three characters checked
        // below. A null help pointer counts as empty text.
        const QString caption = QString::fromUtf8(item.caption);
        EXPECT_FALSE(caption.trimmed().isEmpty()) << item.key;
        EXPECT_EQ(caption, caption.trimmed()) << item.key;
        EXPECT_LE(caption.size(), 60) << item.key;
        EXPECT_FALSE(caption.contains(QLatin1Char('['))) << item.key;
        const QString help = item.help ? QString::fromUtf8(item.help) : QString();
        for (const QString& text : {caption, help}) {
            for (QChar bad : {QChar(u'\''), QChar(u'"'), QChar(0xFE)})
                EXPECT_FALSE(text.contains(bad)) << item.key << ": " << text.toStdString();
        }
    }
}

TEST(SystemCatalog, EachTextManipulationFolderOpensWithItsHeader) {
    struct Case {
        int folder;
        int header;
    };
    // Pairs of folder key and header key: each header is a disabled entry inside its folder,
    // sorted before every other entry there.
    const Case cases[] = {{589, 590}, {595, 596}, {604, 605}, {616, 617}, {624, 625}, {637, 638},
                          {650, 651}, {660, 661}, {673, 674}, {683, 684}, {693, 694}, {719, 720}};
    const auto byKey = catalogByKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(byKey.count(c.folder));
        const CatalogItem& folder = byKey.at(c.folder);
        EXPECT_EQ(folder.menuStyle, kStyleFolder);
        EXPECT_EQ(folder.parentKey, kTextManipulationRootKey);
        ASSERT_TRUE(byKey.count(c.header));
        const CatalogItem& header = byKey.at(c.header);
        EXPECT_EQ(header.menuStyle, kStyleDisabled);
        EXPECT_EQ(header.parentKey, c.folder);
        for (const CatalogItem& item : systemCatalog()) {
            if (item.parentKey == c.folder && item.key != c.header) {
                EXPECT_LT(header.sortPosition, item.sortPosition) << "header is not first: " << item.key;
            }
        }
    }
}

TEST(SystemCatalog, StoredQuerySearchesCarryTheCaptionsFindLooksFor) {
    // Each caption is compared exactly and must occur once, as a stored query and never under a
    // runnable command key.
    for (const char* caption : {"Find Rows With No Data (null)", "Find Rows With only a Space"}) {
        int found = 0;
        for (const CatalogItem& item : systemCatalog()) {
            if (QString::fromUtf8(item.caption) != QLatin1String(caption))
                continue;
            ++found;
            EXPECT_EQ(item.category, kCategoryStoredQuery) << caption;
            EXPECT_FALSE(kCommandKeys.count(item.key)) << caption << " would run a command";
        }
        EXPECT_EQ(found, 1) << caption;
    }
}

// The stored queries run against the item schema the program creates, through the same database layer, on
// both engines.
class StoredQueries : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Nothing is set up when the engine is skipped or the base setup failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_connection = std::make_unique<platform::Connection>(m_database->connectionString());
        store::createItemTables(*m_connection);
        struct Item {
            int key, style, version;
            bool deleted;
        };
        // All items sit under parent 5; the memo rows below give bodies keyed by item and version.
        // Item 1005 is at version 2, where its body is 'filled', and only its version 1 is blank.
        const Item items[] = {
            {1001, 0, 1, false}, // body "text"
            {1002, 0, 1, false}, // no memo row
            {1003, 0, 1, false}, // null body
            {1004, 0, 2, false}, // current body a single blank
            {1005, 0, 2, false}, // blank only in an older version, filled now
            {1006, 0, 1, true},  // deleted, no memo row
            {1007, 0, 1, true},  // deleted, blank body
            {1008, 3, 1, false}, // folder, no memo row
            {1009, 0, 1, false}, // two blanks
            {1010, 1, 1, false}, // break entries get a blank body when inserted
        };
        for (const Item& item : items) {
            m_connection->execute(
                QStringLiteral(
                    "insert into ClipboardItems (lclipkey, bmenustyle, lparentkey, smenutext, ilevel, "
                    "icategory, versionnumber, itemencrypted, itemDeleted) values "
                    "(%1, %2, 5, 'x', 1, 15, %3, 0, %4)")
                    .arg(item.key)
                    .arg(item.style)
                    .arg(item.version)
                    .arg(item.deleted ? QStringLiteral("1") : QStringLiteral("null")));
        }
        const char* memos[] = {
            "1001, 'text', 1",   "1003, null, 1", "1004, ' ', 2",  "1005, ' ', 1",
            "1005, 'filled', 2", "1007, ' ', 1",  "1009, '  ', 1", "1010, ' ', 1",
        };
        for (const char* memo : memos) {
            m_connection->execute(
                QStringLiteral("insert into ClipboardMemo (lmemokey, musertext, versionnumber) values (%1)")
                    .arg(QLatin1String(memo)));
        }
    }

    // Takes the SQL of the stored query with that id, the last match winning, and returns the
    // lClipKey of every row; an unknown id records a failure and returns an empty set.
    std::set<int> run(int id) {
        const char* sql = nullptr;
        for (const StoredQuery& query : storedQueries()) {
            if (query.id == id)
                sql = query.sql;
        }
        EXPECT_NE(sql, nullptr) << "no stored query " << id;
        std::set<int> keys;
        if (!sql)
            return keys;
        platform::RecordSet rows = m_connection->open(QString::fromUtf8(sql));
        for (; !rows.eof(); rows.moveNext())
            keys.insert(rows.value(QStringLiteral("lClipKey")).toInt());
        return keys;
    }

    void TearDown() override { m_connection.reset(); }

    std::unique_ptr<platform::Connection> m_connection;
};

TEST_P(StoredQueries, QueryOneFindsLiveTextItemsWithoutBody) {
    // 1002 has no memo row and 1003 a null body; 1001 has text, 1006 is deleted and 1008 is a
    // folder, so none of those is returned.
    EXPECT_EQ(run(1), (std::set<int>{1002, 1003}));
}

TEST_P(StoredQueries, QueryTwoFindsLiveTextItemsWhoseCurrentBodyIsOneBlank) {
    // Only 1004's current body is a single blank: 1005 is blank only in an older version, 1007 is
    // deleted, 1009 has two blanks and 1010 is a break entry.
    EXPECT_EQ(run(2), (std::set<int>{1004}));
}

// Each StoredQueries test runs once per engine, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Engines, StoredQueries,
                         testing::Values(test::EngineParam::Sqlite, test::EngineParam::Postgres),
                         test::engineName);

// Settings as the real options reader takes them from a profile folder of its own.
class DefaultOptions : public testing::Test {
protected:
    // Writes the text as options.dat of the test's profile and reads it; the reader must finish
    // and log nothing, so any line it complains about fails the test.
    void read(const QString& text, clsOptionsRead& options) {
        m_profile.writeDataFile(QStringLiteral("options.dat"), text.toUtf8());
        ASSERT_EQ(options.init(), clsOptionsRead::InitResult::Done);
        EXPECT_TRUE(m_profile.logText().isEmpty()) << m_profile.logText().toStdString();
    }

    test::TempProfile m_profile;
};

TEST_F(DefaultOptions, GiveEmbeddedPersonalAndSystemDatabasesWithoutSharing) {
    const QString text = defaultOptionsText();
    int settingLines = 0;
    // Blank and '#' lines are skipped; every other line must be a setting with '=', and their
    // number must stay within what the reader accepts.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        ++settingLines;
        EXPECT_TRUE(trimmed.contains(QLatin1Char('='))) << trimmed.toStdString();
    }
    EXPECT_LE(settingLines, clsOptionsRead::kMaxSettingLines);

    clsOptionsRead options;
    read(text, options);
    EXPECT_EQ(options.sPersonalTechnology, QStringLiteral("MDB"));
    EXPECT_EQ(options.sSystemDBTechnology, QStringLiteral("MDB"));
    EXPECT_FALSE(options.bSharedUse);
    EXPECT_GE(options.lMemoryAllocation, 1000000);
    EXPECT_TRUE(options.iopacity > 0 && options.iopacity <= 255);
    EXPECT_TRUE(options.lUDPPort >= 0 && options.lUDPPort <= 65535);
    EXPECT_FALSE(options.bEncryptionPersonalEnabled);
    EXPECT_FALSE(options.bEncryptionSystemEnabled);
    EXPECT_FALSE(options.bEncryptionSharedEnabled);
    // Both databases are embedded SQLite files, the personal one ending in database/Personal.mdb.
    const platform::ConnectionTarget personal =
        platform::parseConnectionString(options.getPersonalConnectionString());
    EXPECT_EQ(personal.engine, platform::Engine::Sqlite);
    EXPECT_TRUE(personal.file.endsWith(QStringLiteral("/database/Personal.mdb")));
    EXPECT_EQ(platform::parseConnectionString(options.getSystemDBConnectionString()).engine,
              platform::Engine::Sqlite);
}

// Uncommenting the example is what the file tells a user to do; the SHAREDUSE line stays commented so that
// the reader does not try to reach the example server.
TEST_F(DefaultOptions, CommentedPostgresExampleNamesAServerWhenUncommented) {
    QString text = defaultOptionsText();
    // Removes '# ' from each line that starts with '# SHARED', upper-case letters and '=', except
    // SHAREDUSE, which the lookahead excludes; the captured setting replaces the whole match.
    const QRegularExpression commentedSharedSetting(QStringLiteral("^# (SHARED(?!USE=)[A-Z]+=)"),
                                                    QRegularExpression::MultilineOption);
    text.replace(commentedSharedSetting, QStringLiteral("\\1"));
    clsOptionsRead options;
    read(text, options);
    // With only the example uncommented, the shared connection must parse as a Postgres target
    // naming host, port, database and user.
    EXPECT_NE(options.sSharedTechnology, QStringLiteral("MDB"));
    const platform::ConnectionTarget shared =
        platform::parseConnectionString(options.getSharedConnectionString());
    EXPECT_EQ(shared.engine, platform::Engine::Postgres);
    EXPECT_EQ(shared.host, QStringLiteral("dbserver.example.com"));
    EXPECT_EQ(shared.port, 5432);
    EXPECT_FALSE(shared.database.isEmpty());
    EXPECT_FALSE(shared.user.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("# SHAREDUSE=YES\n")));
}

// A reading of the hot-key grammar as the key register applies it: CTRL, ALT, one key.
struct Combination {
    bool ctrl = false;
    bool alt = false;
    int keyCode = 0;
};

std::optional<Combination> parseCombination(const QString& text) {
    static const std::map<QString, int> names = {
        {"BACKSPACE", 8},  {"BACK", 8}, {"ENTER", 13},      {"RETURN", 13}, {"INSERT", 45}, {"INS", 45},
        {"TAB", 9},        {"DEL", 46}, {"DELETE", 46},     {"SPACE", 32},  {"END", 35},    {"SHIFT", 16},
        {"MULTIPLY", 106}, {"UP", 38},  {"SUBSTRACT", 109}, {"DOWN", 40},   {"LEFT", 37},   {"HOME", 36},
        {"RIGHT", 39},     {"ESC", 27}, {"ESCAPE", 27},     {"LBUTTON", 1}, {"RBUTTON", 2},
    };
    // A text without '+' is rejected, so a lone key such as F5 never parses.
    if (!text.contains(QLatin1Char('+')))
        return std::nullopt;
    Combination result;
    // Parts are read left to right and a later key part overwrites an earlier one. A one-character
    // part gives its own code, e.g. 'K' gives 75, with '*' and '-' mapped to 106 and 109 as their
    // names are; a single 'F' is taken here, before the function-key branch. An empty part, as
    // after a trailing '+', gives 32 like SPACE.
    for (const QString& part : text.split(QLatin1Char('+'))) {
        if (part == QLatin1String("CTRL")) {
            result.ctrl = true;
        } else if (part == QLatin1String("ALT")) {
            result.alt = true;
        } else if (part.isEmpty()) {
            result.keyCode = 32;
        } else if (part.size() == 1) {
            result.keyCode = part == QLatin1String("*")   ? 106
                             : part == QLatin1String("-") ? 109
                                                          : part[0].unicode();
        } else if (part.startsWith(QLatin1Char('F'))) {
            bool ok = false;
            const int n = part.mid(1).toInt(&ok);
            if (!ok)
                return std::nullopt;
            // F followed by a number n gives 111 + n, so F1 is 112 and F12 is 123; F followed by
            // anything else is rejected.
            result.keyCode = 111 + n;
        } else if (const auto name = names.find(part); name != names.end()) {
            result.keyCode = name->second;
        } else {
            return std::nullopt;
        }
    }
    return result;
}

// Upper-cased function name -> combination, read line by line as the key register reads the file.
std::multimap<QString, QString> readSystemKeys(const QString& text) {
    // A multimap keeps repeated function names so the count below sees them. Only the text between
    // the first and second '=' is taken as the combination, and 'Root=' gives an empty one. Both
    // sides are upper-cased, so single letters meet upper-case codes.
    std::multimap<QString, QString> entries;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
            continue;
        const QStringList parts = line.split(QLatin1Char('='));
        entries.emplace(parts[0].toUpper().trimmed(), parts[1].toUpper().trimmed());
    }
    return entries;
}

TEST(DefaultSystemKeys, BindEveryProgramFunctionToAKeyOfItsOwn) {
    const QStringList functions = {
        "SharedKXMenu",
        "SharedTemplateMenu",
        "PersonalKXMenu",
        "PersonalTemplateMenu",
        "Add",
        "TemporaryItemsMenu",
        "AddTemporaryKX",
        "AddTemporaryTemplate",
        "Organizer",
        "UserManagement",
        "Notepad",
        "VirtualType",
        "MakeTopWindow",
        "RemoveTopWindow",
        "Undo",
        "Search",
        "LastSearchResults",
        "Import",
        "Export",
        "HELP",
        "TextManipulation",
        "TextManipulation_Append",
        "TextManipulation_ExtractColumn",
        "TextManipulation_Enumeration",
        "TextManipulation_CaseChange",
        "TextManipulation_Insert",
        "TextManipulation_Win_Explorer_Path",
        "TextManipulation_RemoveLine",
        "TextManipulation_CommaDelimeted",
        "TextManipulation_Trim",
        "TextManipulation_VisualBasic",
        "TextManipulation_Words",
        "TextManipulation_Miscellaneous",
        "Root",
    };
    const QString text = defaultSystemKeysText();
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    const auto entries = readSystemKeys(text);
    // The entry total equals the list and each function occurs once, so the file names no other
    // function and none twice.
    EXPECT_EQ(entries.size(), size_t(functions.size()));
    for (const QString& function : functions)
        EXPECT_EQ(entries.count(function.toUpper()), 1u) << function.toStdString();

    std::map<int, QString> byKeyCode;
    for (const auto& [function, combination] : entries) {
        // The root menu has the tray's right button; it waits for a key the user chooses.
        if (function == QLatin1String("ROOT") && combination.isEmpty())
            continue;
        // Only key codes are compared, so two functions on the same key with different modifiers
        // also count as sharing it.
        const std::optional<Combination> parsed = parseCombination(combination);
        ASSERT_TRUE(parsed) << function.toStdString() << "=" << combination.toStdString();
        ASSERT_NE(parsed->keyCode, 0) << function.toStdString();
        const auto [other, inserted] = byKeyCode.emplace(parsed->keyCode, function);
        EXPECT_TRUE(inserted) << function.toStdString() << " shares its key with "
                              << other->second.toStdString();
    }
}

// CTRL alone and ALT alone belong to applications and the window manager; with CTRL+ALT the common desktops
// (GNOME, KDE, Xfce, the X server itself) claim the keys below.
TEST(DefaultSystemKeys, LeaveTheDesktopsOwnCombinationsAlone) {
    // Codes as parseCombination yields them: letters by their upper-case codes, the numbers as the
    // names map gives them, e.g. 46 for DEL, 27 for ESC and 106 for MULTIPLY or '*'.
    const std::map<int, const char*> desktopKeys = {
        {'T', "terminal"},     {'L', "lock screen"},       {'D', "show desktop"},
        {'F', "file manager"}, {'R', "clipboard actions"}, {'X', "clipboard actions"},
        {46, "log out"},       {8, "kill X server"},       {9, "switch system controls"},
        {27, "kill window"},   {36, "move to workspace"},  {35, "move to workspace"},
        {37, "workspace"},     {38, "workspace"},          {39, "workspace"},
        {40, "workspace"},     {106, "release grabs"},     {109, "video mode"},
    };
    for (const auto& [function, combination] : readSystemKeys(defaultSystemKeysText())) {
        SCOPED_TRACE((function + QLatin1Char('=') + combination).toStdString());
        if (function == QLatin1String("ROOT") && combination.isEmpty())
            continue;
        const std::optional<Combination> parsed = parseCombination(combination);
        ASSERT_TRUE(parsed);
        // Each binding needs CTRL and ALT together and no function key from F1 to F12, which parse
        // to 112 to 123.
        EXPECT_TRUE(parsed->ctrl && parsed->alt);
        EXPECT_FALSE(parsed->keyCode >= 112 && parsed->keyCode <= 123) << "virtual terminal";
        const auto taken = desktopKeys.find(parsed->keyCode);
        EXPECT_EQ(taken, desktopKeys.end()) << (taken != desktopKeys.end() ? taken->second : "");
    }
}

} // namespace
} // namespace mivora::admin
