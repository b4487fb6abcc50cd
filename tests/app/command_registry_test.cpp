#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "admin/Provisioning.h"
#include "admin/catalog/DefaultFiles.h"
#include "app/ProgramCommands.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/gui/frmMainForm.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "text/TextBuffer.h"

#include <QRegularExpression>
#include <set>

using namespace mivora;

namespace {

/// The commands of a fresh installation as the running program registers them, with its menus built from
/// the installation's databases and the desktop faked.
class CommandRegistryTest : public testing::Test {
protected:
    void SetUp() override {
        admin::initInstallation({});
        session.options.init();
        session.user.username = "tester";
        session.options.lMemoryAllocation = 1000000; // the program's work buffers are made with this
        ASSERT_EQ(keys.init(nullptr), clsKeyRegister::InitResult::Done);
        builder = std::make_unique<MenuBuilder>(session, tables, database, store, &keys, 100);
        database.setMenus(builder.get());
        ASSERT_TRUE(builder->LoadAllMenuDataAndCreate());
        main = std::make_unique<frmMainForm>(session.options);
        commands = std::make_unique<ProgramCommands>(
            ProgramCommands::Services{session, messages, desktop, keys, tables, database, *builder, *main,
                                      nullptr, documents.path(), "summary"});
    }

    /// Every entry that can be chosen in the built-in menus, their submenus included: its key.
    std::multiset<qint32> choosableEntries() {
        std::multiset<qint32> keys;
        std::set<platform::MenuHandle> seen;
        std::function<void(platform::MenuHandle)> walk = [&](platform::MenuHandle menu) {
            if (!seen.insert(menu).second)
                return;
            for (const platform::MenuEntry& entry : store.entries(menu)) {
                if (entry.submenu != 0)
                    walk(entry.submenu);
                else if (entry.enabled && entry.id != menukeys::kNone)
                    keys.insert(entry.id);
            }
        };
        for (const qint32 folder : {menukeys::kRoot, menukeys::kTemporaryItems, menukeys::kSearchResults})
            walk(builder->menuOf(folder));
        return keys;
    }

    /// The functions of the key file a new installation gets, upper case.
    static QStringList keyFileFunctions() {
        QStringList functions;
        for (const QString& line : admin::defaultSystemKeysText().split('\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
                functions << trimmed.section('=', 0, 0).toUpper();
        }
        return functions;
    }

    qsizetype rowsWithKey(qint32 key) const {
        const auto& rows = commands->registry().rows();
        return std::count_if(rows.begin(), rows.end(),
                             [key](const CommandRow& row) { return row.key == key; });
    }

    test::TempProfile profile;
    QTemporaryDir documents;
    Session session;
    ItemTables tables{200, 190};
    ItemDatabase database{session, tables};
    platform::MenuStore store;
    test::FakeDesktop desktop;
    test::ScriptedMessages messages;
    clsKeyRegister keys{desktop.keys};
    std::unique_ptr<MenuBuilder> builder;
    std::unique_ptr<frmMainForm> main;
    std::unique_ptr<ProgramCommands> commands;
};

} // namespace

// A command's facts live in its one row: every entry a menu offers and every function of the key file finds
// exactly one, and no row is out of reach.
TEST_F(CommandRegistryTest, EveryMenuEntryAndKeyFileFunctionHasExactlyOneRowAndEveryRowIsReachable) {
    const std::multiset<qint32> entries = choosableEntries();
    ASSERT_GT(entries.size(), 60u) << "the menus were built";
    for (const qint32 key : std::set<qint32>(entries.begin(), entries.end())) {
        // The search filters of the System catalog are ticked in Find, not run: choosing one does nothing.
        const qint32 index = tables.GetIndexFromClipKey(key, kModeBuiltIn);
        if (index >= 0 && tables.clip(index).iTextOrTemplate == 14)
            continue;
        EXPECT_EQ(rowsWithKey(key), 1) << "menu entry " << key;
    }
    const QStringList functions = keyFileFunctions();
    ASSERT_GT(functions.size(), 30);
    for (const QString& function : functions) {
        const auto& rows = commands->registry().rows();
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [&](const CommandRow& row) { return row.function.toUpper() == function; }),
                  1)
            << function.toStdString();
    }
    for (const CommandRow& row : commands->registry().rows()) {
        const bool fromMenu = entries.count(row.key) > 0;
        const bool fromHotKey = functions.contains(row.function.toUpper()) && !row.function.isEmpty();
        EXPECT_TRUE(fromMenu || fromHotKey) << row.key << " " << row.function.toStdString();
        EXPECT_FALSE(row.procedure.isEmpty()) << row.key << " " << row.function.toStdString();
    }
}

// What each kind of command does with the clipboard is data in its row; these are the uses the commands have
// always had.
TEST_F(CommandRegistryTest, CommandsUseTheClipboardAsTheirRowsSay) {
    struct Case {
        qint32 key;
        ClipboardUse use;
        Opens opens;
    };
    const Case cases[] = {
        {903, ClipboardUse::None, Opens::Nothing},       {906, ClipboardUse::None, Opens::Window},
        {21, ClipboardUse::None, Opens::Window},         {33, ClipboardUse::None, Opens::Nothing},
        {102, ClipboardUse::None, Opens::Nothing},       {103, ClipboardUse::WritesBack, Opens::Nothing},
        {10, ClipboardUse::None, Opens::Window},         {13, ClipboardUse::None, Opens::Window},
        {8, ClipboardUse::None, Opens::Window},          {32, ClipboardUse::None, Opens::Window},
        {806, ClipboardUse::ReadsText, Opens::Window},   {807, ClipboardUse::ReadsText, Opens::Window},
        {643, ClipboardUse::ReadsText, Opens::Window},   {689, ClipboardUse::ReadsText, Opens::Window},
        {801, ClipboardUse::WritesBack, Opens::Nothing}, {599, ClipboardUse::WritesBack, Opens::Window},
        {658, ClipboardUse::ReadsFiles, Opens::Window},  {696, ClipboardUse::WritesBack, Opens::Nothing},
        {715, ClipboardUse::None, Opens::Nothing},       {2, ClipboardUse::None, Opens::Menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CommandRow* row = commands->registry().byKey(c.key);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->clipboard, c.use);
        EXPECT_EQ(row->opens, c.opens);
    }
}

// The whole road of a text command through the registry: the clipboard read, the command, the result back.
TEST_F(CommandRegistryTest, ATextCommandRunsFromItsMenuKeyOnTheClipboard) {
    desktop.clip.holdText("Mixed case\r\nsecond");
    commands->dispatcher().ExecuteCommand(696);
    EXPECT_EQ(desktop.clip.text(), "MIXED CASE\r\nSECOND");
}
