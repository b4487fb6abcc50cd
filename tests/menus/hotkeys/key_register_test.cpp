/*
 * Checks that clsKeyRegister reads systemkeys.dat from a temporary profile, turns each
 * "Name=Combination" line into a numbered entry and registers the combinations through
 * test::FakeHotKeys, which records registrations and releases and can refuse keys or carry a
 * desktop note. The KeyFile fixture shares one profile, service, message recorder and register
 * between its steps, and load must write the file before init reads it. The per-case tests build
 * all of these afresh for each row instead. Results are read back through entries, problems(), the
 * profile log, the shown messages, the lookups by key code or name, and the summary text.
 */
#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/HotKeyService.h"

#include <QDir>

using namespace mivora;
using platform::HotKeyService;

namespace {

// Expected registrations compare against these modifier bits; the grammar rows show SHIFT adds no
// bit of its own, so "CTRL+SHIFT+Z" expects kCtrl alone.
constexpr quint32 kCtrl = HotKeyService::kControl;
constexpr quint32 kAlt = HotKeyService::kAlt;

using RecordingMessages = test::ScriptedMessages;

// Members are built in declaration order, so service exists before keys binds to it in its
// initializer; moving keys above service would hand it an unconstructed service.
class KeyFile : public testing::Test {
protected:
    // Passing &messages is what makes every message init shows land in messages.shown, where the
    // tests below read it.
    clsKeyRegister::InitResult load(const QByteArray& text) {
        profile.writeDataFile("systemkeys.dat", text);
        return keys.init(&messages);
    }
    // The shown messages begin with this exact path followed by ":\r\n", so tests build the
    // expected prefix from it.
    QString filePath() const { return profile.dataFolder() + "/systemkeys.dat"; }

    test::TempProfile profile;
    test::FakeHotKeys service;
    RecordingMessages messages;
    clsKeyRegister keys{service};
};

// Names run Function1..FunctionN and keys cycle through F2..F12 then F1: i=11 gives
// F(11%12+1)=F12, i=12 gives F1, so from i=13 on the keys repeat, and a file of 53 lines still
// registers every held entry.
QByteArray entryLines(int count) {
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "Function" + QByteArray::number(i) + "=CTRL+ALT+F" + QByteArray::number(i % 12 + 1) + "\n";
    return text;
}

} // namespace

// The table pins the grammar: names in any case and modifiers in any order; spaces around "+" or a
// key with no "+" register nothing; F1..F12 give 112..123; nothing after "+" gives 32; only the
// last key part counts, so "CTRL+A+B" gives 'B'; names such as PAGEUP and SUBTRACT are refused.
TEST(KeyFileCases, CombinationGrammar) {
    struct Case {
        const char* combination;
        bool registered;
        quint32 modifiers;
        quint32 keyCode;
    };
    const Case cases[] = {
        {"ctrl+alt+o", true, kCtrl | kAlt, 'O'},
        {"ALT+CTRL+K", true, kCtrl | kAlt, 'K'},
        {"CTRL+ALT+7", true, kCtrl | kAlt, '7'},
        {"CTRL + K", false, 0, 0},
        {"CTRL+ K", false, 0, 0},
        {"CTRL +K", false, 0, 0},
        {"F3", false, 0, 0},
        {"K", false, 0, 0},
        {"", false, 0, 0},
        {"CTRL+F3", true, kCtrl, 114},
        {"ALT+F1", true, kAlt, 112},
        {"CTRL+ALT+F12", true, kCtrl | kAlt, 123},
        {"CTRL+", true, kCtrl, 32},
        {"+", true, 0, 32},
        {"CTRL+SHIFT+Z", true, kCtrl, 'Z'},
        {"CTRL+SHIFT", true, kCtrl, 16},
        {"CTRL+A+B", true, kCtrl, 'B'},
        {"CTRL+-", true, kCtrl, 109},
        {"CTRL+*", true, kCtrl, 106},
        {"CTRL+.", true, kCtrl, '.'},
        {"CTRL+ALT+BACKSPACE", true, kCtrl | kAlt, 8},
        {"CTRL+back", true, kCtrl, 8},
        {"CTRL+ENTER", true, kCtrl, 13},
        {"CTRL+Return", true, kCtrl, 13},
        {"CTRL+INSERT", true, kCtrl, 45},
        {"CTRL+INS", true, kCtrl, 45},
        {"CTRL+TAB", true, kCtrl, 9},
        {"CTRL+DEL", true, kCtrl, 46},
        {"CTRL+DELETE", true, kCtrl, 46},
        {"CTRL+SPACE", true, kCtrl, 32},
        {"CTRL+END", true, kCtrl, 35},
        {"CTRL+MULTIPLY", true, kCtrl, 106},
        {"CTRL+SUBSTRACT", true, kCtrl, 109},
        {"CTRL+SUBTRACT", false, 0, 0},
        {"CTRL+UP", true, kCtrl, 38},
        {"CTRL+DOWN", true, kCtrl, 40},
        {"CTRL+LEFT", true, kCtrl, 37},
        {"CTRL+RIGHT", true, kCtrl, 39},
        {"CTRL+HOME", true, kCtrl, 36},
        {"CTRL+ESC", true, kCtrl, 27},
        {"CTRL+ESCAPE", true, kCtrl, 27},
        {"CTRL+LBUTTON", true, kCtrl, 1},
        {"CTRL+RBUTTON", true, kCtrl, 2},
        {"CTRL+PAGEUP", false, 0, 0},
        {"CTRL+ALT+K+NOPE", false, 0, 0},
    };
    // A fresh profile, service and register per row keeps one row's registrations, log and
    // problems from counting in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combination);
        test::TempProfile profile;
        profile.writeDataFile("systemkeys.dat", QByteArray("Organizer=") + c.combination + "\n");
        test::FakeHotKeys service;
        clsKeyRegister keys(service);
        // init without a message recorder still finishes with Done, even when the row's
        // combination is refused.
        ASSERT_EQ(keys.init(), clsKeyRegister::InitResult::Done);
        ASSERT_EQ(keys.entryCount(), 1);
        if (!c.registered) {
            EXPECT_TRUE(service.registrations.empty());
            // An entry that did not register keeps hotKeyId -1 and keyCode 0, which is how later
            // lookups and releases tell it apart.
            EXPECT_EQ(keys.entry(1).hotKeyId, -1);
            EXPECT_EQ(keys.entry(1).keyCode, 0);
        } else {
            ASSERT_EQ(service.registrations.size(), 1u);
            EXPECT_EQ(service.registrations[0].modifiers, c.modifiers);
            EXPECT_EQ(service.registrations[0].virtualKey, c.keyCode);
            // The id the service was given is the one stored on the entry, so releasing by entry
            // reaches the same registration.
            EXPECT_EQ(service.registrations[0].id, keys.entry(1).hotKeyId);
            EXPECT_EQ(keys.entry(1).keyCode, static_cast<qint32>(c.keyCode));
        }
        // A combination that is not one never passes unnoticed; no combination at all is just no hot key.
        const bool reported = !c.registered && *c.combination != '\0';
        EXPECT_EQ(profile.logText().contains("Win32.RegisterGlobalKeys"), reported)
            << profile.logText().toStdString();
        EXPECT_EQ(keys.problems().size(), reported ? 1 : 0);
    }
}

// One line the grammar cannot read must neither take the later hot keys with it nor go unnoticed.
TEST(KeyFileCases, UnreadableCombinationIsReportedAndTheLinesAfterItStillRegister) {
    // logged is the text the log must contain and shown the reason the message must contain; the
    // name appears uppercased as BAD while the combination stays as written.
    struct Case {
        const char* combination;
        const char* logged;
        const char* shown;
    };
    const Case cases[] = {
        // A word after F is an unknown key name, not a function key's number gone wrong.
        {"CTRL+ALT+FOO", "\"FOO\" is no key name: BAD=CTRL+ALT+FOO\r\n", "(\"FOO\" is no key name)"},
        {"CTRL+FX", "\"FX\" is no key name: BAD=CTRL+FX\r\n", "(\"FX\" is no key name)"},
        {"CTRL+F1.5", "\"F1.5\" is no key name: BAD=CTRL+F1.5\r\n", "(\"F1.5\" is no key name)"},
        {"CTRL+F99999", "\"F99999\" is no key name: BAD=CTRL+F99999\r\n", "(\"F99999\" is no key name)"},
        {"CTRL+PAGEUP", "\"PAGEUP\" is no key name: BAD=CTRL+PAGEUP\r\n", "(\"PAGEUP\" is no key name)"},
        {"FX", "a hot key needs \"+\" between its parts: BAD=FX\r\n", "(a hot key needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combination);
        test::TempProfile profile;
        profile.writeDataFile("systemkeys.dat", QByteArray("Organizer=CTRL+ALT+O\n# comment\nBad=") +
                                                    c.combination + "\nSearch=CTRL+F3\n");
        test::FakeHotKeys service;
        RecordingMessages messages;
        clsKeyRegister keys(service);
        ASSERT_EQ(keys.init(&messages), clsKeyRegister::InitResult::Done);
        ASSERT_EQ(keys.entryCount(), 3);
        EXPECT_EQ(keys.entry(2).hotKeyId, -1);
        ASSERT_EQ(service.registrations.size(), 2u);
        // 114 is F3's code in the grammar table, so this proves the line after the unreadable one
        // was still read and registered.
        EXPECT_EQ(keys.getProgramFunction(114), "SEARCH") << "the line after the bad one registered";
        const QString log = profile.logText();
        EXPECT_TRUE(log.startsWith("Win32.RegisterGlobalKeys\r\n")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].startsWith(profile.dataFolder() + "/systemkeys.dat:\r\n"));
        EXPECT_TRUE(messages.shown[0].contains(QString("line 3: BAD=") + c.combination + " " + c.shown))
            << messages.shown[0].toStdString();
    }
}

TEST_F(KeyFile, RefusedCombinationIsReportedAndTheRestStillRegister) {
    // Refusals are keyed by virtual key; the refusal text becomes both the log reason and the
    // parenthesised reason in the shown message.
    service.refuse['K'] = "Another program already uses this key combination";
    ASSERT_EQ(load("Organizer=CTRL+ALT+O\nMakeTopWindow=CTRL+ALT+K\nSearch=CTRL+ALT+G\n"),
              clsKeyRegister::InitResult::Done);
    ASSERT_EQ(service.registrations.size(), 2u);
    // Only accepted registrations are recorded, so the second one is Search's 'G' and not the
    // refused 'K'.
    EXPECT_EQ(service.registrations[1].virtualKey, quint32('G'));
    const QString log = profile.logText();
    EXPECT_TRUE(log.startsWith("Win32.RegisterGlobalKeys\r\n")) << log.toStdString();
    EXPECT_TRUE(
        log.contains("Another program already uses this key combination: MAKETOPWINDOW=CTRL+ALT+K DLL:\r\n"))
        << log.toStdString();
    // The Win32.RegisterGlobalKeys header appears once for the whole file, however many lines
    // fail.
    EXPECT_EQ(log.count("Win32.RegisterGlobalKeys"), 1);
    EXPECT_EQ(messages.shown,
              QStringList{filePath() +
                          ":\r\nThese hot keys could not be registered:\r\n"
                          "line 2: MAKETOPWINDOW=CTRL+ALT+K (Another program already uses this key "
                          "combination)"});
    // The refusal is not examined further: the function still answers for its key.
    EXPECT_EQ(keys.getProgramFunction('K'), "MAKETOPWINDOW");
}

// A desktop that takes no key at all (Wayland without a portal) says why once: every refusal is in the log,
// the message and the overview carry the desktop's one note, and a line the file gets wrong is still named.
TEST_F(KeyFile, ADesktopThatTakesNoKeySaysWhyOnce) {
    const QString note = "This desktop lets no program take a key for itself.";
    service.note = note;
    for (const quint32 key : {quint32('O'), quint32('K'), quint32('G')})
        service.refuse[key] = "not taken";
    ASSERT_EQ(load("Organizer=CTRL+ALT+O\nMakeTopWindow=CTRL+ALT+K\nSearch=CTRL+ALT+G\nNotepad=CTRL + K\n"),
              clsKeyRegister::InitResult::Done);
    EXPECT_EQ(profile.logText().count("not taken: "), 3);
    ASSERT_EQ(keys.problems().size(), 2);
    EXPECT_TRUE(keys.problems()[0].startsWith("line 4: NOTEPAD=CTRL + K"))
        << keys.problems()[0].toStdString();
    EXPECT_EQ(keys.problems()[1], note);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].count(note), 1);
    EXPECT_FALSE(messages.shown[0].contains("not taken"));
    EXPECT_TRUE(keys.hotKeySummary("Mivora").contains(note));
}

// Ids are expected to depend on the combination text alone, ignoring case, and to be at or above
// 0xC000; Broken has none.
TEST_F(KeyFile, IdentifiersComeFromTheCombinationTextAndAreAllReleased) {
    ASSERT_EQ(load("Organizer=CTRL+ALT+O\nSearch=ctrl+alt+o\nUndo=CTRL+ALT+Z\nBroken=CTRL + K\n"),
              clsKeyRegister::InitResult::Done);
    ASSERT_EQ(service.registrations.size(), 3u);
    const int organizer = keys.entry(1).hotKeyId;
    EXPECT_EQ(keys.entry(2).hotKeyId, organizer) << "the same text is the same atom";
    EXPECT_NE(keys.entry(3).hotKeyId, organizer);
    EXPECT_GE(organizer, 0xC000);
    EXPECT_GE(keys.entry(3).hotKeyId, 0xC000);

    const int undo = keys.entry(3).hotKeyId;
    // Releases follow entry order and include every entry that holds an id, so Organizer's id is
    // released twice (entries 1 and 2) and Broken's -1 never.
    keys.unregisterhotkeys();
    EXPECT_EQ(service.releases, (std::vector<int>{organizer, organizer, undo}))
        << "each registered entry once, invalid ones never";
    // A second call finds no held ids and releases nothing more.
    keys.unregisterhotkeys();
    EXPECT_EQ(service.releases.size(), 3u) << "released identifiers are not released again";
}

// Lookup by key code ignores modifiers: CTRL+ALT+S and CTRL+S both have key 'S', and the first
// entry in file order, SHAREDKXMENU, answers.
TEST_F(KeyFile, ProgramFunctionIsFoundByKeyCodeAloneFirstEntryWins) {
    ASSERT_EQ(load("SharedKXMenu=CTRL+ALT+S\nPersonalKXMenu=CTRL+S\nOrganizer=CTRL+ALT+O\n"),
              clsKeyRegister::InitResult::Done);
    ASSERT_EQ(service.registrations.size(), 3u) << "both S combinations are registered";
    EXPECT_EQ(service.registrations[0].modifiers, kCtrl | kAlt);
    EXPECT_EQ(service.registrations[1].modifiers, kCtrl);
    EXPECT_EQ(keys.getProgramFunction('S'), "SHAREDKXMENU");
    EXPECT_EQ(keys.getProgramFunction('O'), "ORGANIZER");
    // A key code that no entry uses gives an empty name.
    EXPECT_TRUE(keys.getProgramFunction('Q').isEmpty());
}

TEST_F(KeyFile, KeyComboIsLowerCaseAndEmptyForAMissingName) {
    ASSERT_EQ(load("Organizer=CTRL+ALT+O\nSearch=F3\norganizer=CTRL+ALT+P\n"),
              clsKeyRegister::InitResult::Done);
    // Looked up through the HotKeyLookup interface, with names matched without regard to case.
    const HotKeyLookup& lookup = keys;
    // The later "organizer=CTRL+ALT+P" does not override: the first entry of a name wins, and the
    // combination comes back lowercased.
    EXPECT_EQ(lookup.getKeyCombo("organizer"), "ctrl+alt+o") << "the first entry of the name";
    EXPECT_EQ(lookup.getKeyCombo("ORGANIZER"), "ctrl+alt+o");
    EXPECT_EQ(lookup.getKeyCombo("Search"), "f3") << "shown even though it is not registered";
    EXPECT_TRUE(lookup.getKeyCombo("Undo").isEmpty());
}

// Comment lines (indented too), blank or whitespace-only lines and lines without "=" are skipped;
// name and combination are trimmed and uppercased; an empty name is kept as an entry, and an empty
// combination is neither registered nor reported, so nothing is shown.
TEST_F(KeyFile, FileLines) {
    ASSERT_EQ(load("# hot keys\n"
                   "   # indented comment = CTRL+ALT+C\n"
                   "\n"
                   "   \t\n"
                   "no equals sign here\n"
                   "  organizer  =  ctrl+alt+o  \n"
                   "Search=CTRL+ALT+G=CTRL+ALT+H\n"
                   "=CTRL+ALT+N\n"
                   "Undo=\n"),
              clsKeyRegister::InitResult::Done);
    ASSERT_EQ(keys.entryCount(), 4);
    EXPECT_EQ(keys.entry(1).functionName, "ORGANIZER");
    EXPECT_EQ(keys.entry(1).combination, "CTRL+ALT+O");
    EXPECT_EQ(keys.entry(2).functionName, "SEARCH");
    EXPECT_EQ(keys.entry(2).combination, "CTRL+ALT+G") << "text after a second = is ignored";
    EXPECT_EQ(keys.entry(3).functionName, "");
    EXPECT_EQ(keys.entry(4).combination, "");
    EXPECT_EQ(keys.entry(4).hotKeyId, -1);
    // Three registrations come from ORGANIZER, SEARCH and the nameless "=CTRL+ALT+N".
    EXPECT_EQ(service.registrations.size(), 3u);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(KeyFile, FiftyEntriesAreHeld) {
    // Exactly fifty entries is within the limit; the trailing comment and the line without "=" add
    // nothing, so neither a message nor a log line appears.
    ASSERT_EQ(load("# fifty\n" + entryLines(50) + "# comments do not count\nno entry\n"),
              clsKeyRegister::InitResult::Done);
    EXPECT_EQ(keys.entryCount(), 50);
    EXPECT_EQ(keys.entry(50).functionName, "FUNCTION50");
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(profile.logText().isEmpty());
}

// A long file keeps its first fifty hot keys working; what lies beyond is told, not silently dropped.
TEST_F(KeyFile, EntriesBeyondFiftyAreIgnoredAndReported) {
    // 53 lines give 50 held and registered entries and 3 ignored, reported once in the message and
    // under the Win32.readkeysfromfile log header.
    ASSERT_EQ(load(entryLines(53)), clsKeyRegister::InitResult::Done);
    EXPECT_EQ(keys.entryCount(), 50);
    EXPECT_EQ(service.registrations.size(), 50u);
    EXPECT_EQ(keys.ignoredEntries(), 3);
    EXPECT_EQ(messages.shown,
              QStringList{filePath() + ":\r\nOnly the first 50 hot keys are used; 3 more are ignored."});
    const QString log = profile.logText();
    EXPECT_TRUE(log.startsWith("Win32.readkeysfromfile\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("3 entries beyond the first 50 are ignored\r\nErr Number: 9 "))
        << log.toStdString();
}

// A missing file and a missing data folder both end in MustExit, a "not found." message with the
// full path, and no registration.
TEST(KeyFileCases, UnreadableFileShowsNotFoundAndAsksForShutdown) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // nullopt: no file
        bool removeFolder;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false},
        {"no folder", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProfile profile;
        if (c.content)
            profile.writeDataFile("systemkeys.dat", *c.content);
        if (c.removeFolder) {
            ASSERT_TRUE(QDir(profile.dataFolder()).removeRecursively());
        }
        test::FakeHotKeys service;
        RecordingMessages messages;
        clsKeyRegister keys(service);
        EXPECT_EQ(keys.init(&messages), clsKeyRegister::InitResult::MustExit);
        EXPECT_EQ(messages.shown, QStringList{profile.dataFolder() + "/systemkeys.dat not found."});
        EXPECT_TRUE(service.registrations.empty());
    }
}

// The summary is a fixed list of labels in blank-line-separated groups, each prefixed by its
// lowercased combination in brackets or by empty brackets; HELP has no label and does not appear,
// TextManipulation_Miscellaneous shows as Miscellaneous, and the unregistered F3 is still shown.
TEST_F(KeyFile, SummaryText) {
    ASSERT_EQ(load("SharedKXMenu=CTRL+ALT+S\nOrganizer=ctrl+alt+o\nSearch=F3\nHELP=CTRL+ALT+H\n"
                   "TextManipulation_Miscellaneous=CTRL+ALT+8\n"),
              clsKeyRegister::InitResult::Done);
    const QString expected = QString::fromUtf8("Mivora\u00AE v1.2 (3) Hot Keys\r\n"
                                               "\r\n"
                                               "[ctrl+alt+s] Show all Shared KX\r\n"
                                               "[] Show all Shared Template\r\n"
                                               "[] Show all Personal KX\r\n"
                                               "[] Show all Personal Template\r\n"
                                               "\r\n"
                                               "[] Add\r\n"
                                               "\r\n"
                                               "[] Temporary Items\r\n"
                                               "[] Add KX to Temporary Items\r\n"
                                               "[] Add Template to Temporary Items\r\n"
                                               "\r\n"
                                               "[ctrl+alt+o] Organizer\r\n"
                                               "[] User Management\r\n"
                                               "[] Notepad\r\n"
                                               "[] Virtual Type\r\n"
                                               "[] Make Top Window\r\n"
                                               "[] Remove Top Window\r\n"
                                               "[] Undo\r\n"
                                               "\r\n"
                                               "[f3] Search\r\n"
                                               "[] Last Search Results\r\n"
                                               "\r\n"
                                               "[] Data Import\r\n"
                                               "[] Data Export\r\n"
                                               "\r\n"
                                               "[] TextManipulation\r\n"
                                               "[] Append\r\n"
                                               "[] ExtractColumn\r\n"
                                               "[] Enumeration\r\n"
                                               "[] CaseChange\r\n"
                                               "[] Insert\r\n"
                                               "[] Win_Explorer_Path\r\n"
                                               "[] RemoveLine\r\n"
                                               "[] CommaDelimeted\r\n"
                                               "[] Trim\r\n"
                                               "[] VisualBasic\r\n"
                                               "[] Words\r\n"
                                               "[ctrl+alt+8] Miscellaneous\r\n"
                                               "\r\n");
    // The argument becomes the title line, followed by " Hot Keys" and a blank line.
    EXPECT_EQ(keys.hotKeySummary(QString::fromUtf8("Mivora\u00AE v1.2 (3)")), expected);
}
