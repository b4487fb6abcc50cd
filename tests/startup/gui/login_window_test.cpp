/*
 * Tests the startup login window through a fixture that prepares a temporary profile with
 * options.dat and file databases. The fixture builds the window with callbacks that only count
 * program exits and logins, and advances the window's clock by calling tick() directly instead of
 * waiting on the timer. Data must be prepared before open(), because load() reads the options and
 * databases at that moment. The tests cover the frame appearing at the second tick, the 30-tick
 * timeout and its restart on typing, refused and accepted logins, the loginregister table,
 * Shared-to-Personal fallback, fatal start-up errors and the random background picture.
 */
#include "Controls.h"
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "admin/UserAdmin.h"
#include "common/Session.h"
#include "common/Version.h"
#include "platform/Database.h"
#include "platform/SettingsStore.h"
#include "platform/host/HostAddress.h"
#include "startup/gui/frmStartUp.h"
#include "store/Schema.h"

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace mivora;
using platform::Connection;

namespace {

// Used as the "Timer Master" interval in milliseconds, where a stored "250" becomes a 250 ms
// interval. 3600 * 1000 therefore keeps the real timer from firing for an hour, so only explicit
// tick() calls move the clock.
constexpr int kNeverTicks = 3600 * 1000;

using RecordingMessages = test::ScriptedMessages;

class LoginWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Clearing the user-scope INI drops any login name or timer interval stored by an earlier
        // test, so every test starts from defaults.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
        // Tests run the clock themselves.
        platform::SettingsStore::write("Mivora", "Win32.", "Timer Master", QString::number(kNeverTicks));
    }

    /// options.dat for a Personal file database with passphrase "pp", plus any further lines.
    void writeOptions(const QByteArray& more = {}) {
        // The caller's lines are appended after the Personal lines, so Shared settings end up in
        // the same options file.
        m_profile.writeDataFile("options.dat",
                                "PERSONALTECHNOLOGY=MDB\nPERSONALPROVIDER=Microsoft.Jet.OLEDB.4.0\n"
                                "PERSONALPASSPHRASE=pp\n" +
                                    more);
    }

    QString createFileDatabase(const QString& file) { return m_profile.createFileDatabase(file); }

    /// The usual set-up: a Personal database holding "admin" with password "Secret".
    QString personalWithAdmin() {
        writeOptions();
        const QString cs = createFileDatabase("Personal.mdb");
        // The id is kept so tests can compare it with the session's Userid and with register rows.
        m_adminId = admin::UserAdmin(cs, "pp").add("admin", "Secret", "The Admin");
        return cs;
    }

    // Each call replaces the previous window and loads again, so options and databases are
    // re-read. m_loaded keeps load()'s result so the failure tests can check it.
    frmStartUp& open() {
        m_window = std::make_unique<frmStartUp>(
            m_session, m_messages, [this] { ++m_exits; }, [this] { ++m_logins; });
        m_loaded = m_window->load();
        return *m_window;
    }

    template <typename T> T* control(const char* name) const { return test::control<T>(*m_window, name); }
    QLineEdit* txtLogin() const { return control<QLineEdit>("txtLogin"); }
    QLineEdit* txtPassword() const { return control<QLineEdit>("txtPassword"); }
    QGroupBox* frame() const { return control<QGroupBox>("frameLogin"); }
    QLabel* status() const { return control<QLabel>("lblStatus"); }
    QTimer* timer() const { return control<QTimer>("Timer1"); }

    // Calls the window's clock handler directly, so the tests do not depend on the QTimer ever
    // firing.
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            m_window->tick();
    }
    // selectAll followed by typing replaces the old text. An empty string would send no keys to
    // keyClicks, so Backspace is sent instead to delete the selection. Real key events run the
    // window's text-changed handling, such as the clock restart and the button state.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    /// Waits for the frame as a user would, then logs in with the Enter key.
    void logIn(const QString& name, const QString& password) {
        // Two ticks are needed because the frame first becomes visible at the second tick.
        ticks(2);
        retype(txtLogin(), name);
        retype(txtPassword(), password);
        QTest::keyClick(txtPassword(), Qt::Key_Return);
    }

    struct RegisterRow {
        int registerId;
        int userId;
        QString address;
        bool operator==(const RegisterRow&) const = default;
    };
    // Reads loginregister ordered by registerid, so the result can be compared with an expected
    // vector element by element.
    static std::vector<RegisterRow> registerRows(const QString& cs) {
        Connection connection(cs);
        auto rows =
            connection.open("select registerid, userid, ipaddress from loginregister order by registerid");
        std::vector<RegisterRow> result;
        for (; !rows.eof(); rows.moveNext())
            result.push_back({rows.value(0).toInt(), rows.value(1).toInt(), rows.value(2).toString()});
        return result;
    }

    test::TempProfile m_profile;
    Session m_session;
    RecordingMessages m_messages;
    int m_exits = 0;
    int m_logins = 0;
    int m_adminId = 0;
    bool m_loaded = false;
    std::unique_ptr<frmStartUp> m_window;
};

TEST_F(LoginWindowTest, LoadOffersTheStoredNameAndStartsTheClock) {
    personalWithAdmin();
    struct Case {
        const char* storedName; // null: nothing stored
        const char* storedTicks;
        QString shownName;
        int interval;
    };
    // With nothing stored, the interval defaults to 1000 ms. A stored name and interval replace
    // the defaults.
    const Case cases[] = {{nullptr, nullptr, "admin", 1000}, {"bob", "250", "bob", 250}};
    for (const Case& c : cases) {
        // This also clears the kNeverTicks value written in SetUp, so the first case really sees
        // the default interval.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
        if (c.storedName)
            platform::SettingsStore::write("Mivora", "Login", "LoginName", c.storedName);
        if (c.storedTicks)
            platform::SettingsStore::write("Mivora", "Win32.", "Timer Master", c.storedTicks);
        open();
        ASSERT_TRUE(m_loaded);
        EXPECT_EQ(txtLogin()->text(), c.shownName);
        EXPECT_TRUE(control<QPushButton>("cmdLogin")->isEnabled());
        EXPECT_EQ(txtPassword()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_FALSE(frame()->isVisible()) << "the frame waits for the second tick";
        EXPECT_FALSE(status()->isVisible());
        EXPECT_EQ(control<QStatusBar>("StatusBar1")->currentMessage(), VersionText());
        EXPECT_EQ(frame()->title(), "Login credentials (Personal)");
        EXPECT_TRUE(timer()->isActive());
        EXPECT_EQ(timer()->interval(), c.interval);
    }
    EXPECT_EQ(m_exits, 0);
    EXPECT_TRUE(m_messages.shown.isEmpty());
}

TEST_F(LoginWindowTest, ClockShowsTheFrameAtTheSecondTickAndEndsTheProgramAfterThirty) {
    personalWithAdmin();
    open();
    ticks(1);
    EXPECT_FALSE(frame()->isVisible());
    ticks(1);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(m_window->focusWidget(), txtPassword());

    // Two plus 28 makes 30 ticks, the most the window allows.
    ticks(28);
    EXPECT_EQ(m_exits, 0) << "30 ticks are allowed";
    EXPECT_TRUE(timer()->isActive());
    // The 31st tick ends the program, stops the timer and hides the window.
    ticks(1);
    EXPECT_EQ(m_exits, 1);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(m_window->isVisible());
    ticks(5);
    EXPECT_EQ(m_exits, 1) << "the program is ended once";
    EXPECT_EQ(m_logins, 0);
}

TEST_F(LoginWindowTest, TypingInEitherBoxRestartsTheClockAtThree) {
    personalWithAdmin();
    for (const char* box : {"txtLogin", "txtPassword"}) {
        // Reset for each box, since each open() starts a fresh window whose exits are counted from
        // zero.
        m_exits = 0;
        open();
        ticks(20);
        QTest::keyClicks(control<QLineEdit>(box), "x");
        // Typing sets the count to three, so 27 more ticks reach 30 and the next tick is the 31st
        // that ends the program.
        ticks(27);
        EXPECT_EQ(m_exits, 0) << box;
        ticks(1);
        EXPECT_EQ(m_exits, 1) << box;
    }
}

// Typing restarts the count at three, so the count never lands on two again and the frame stays
// hidden through later ticks.
TEST_F(LoginWindowTest, TypingBeforeTheSecondTickKeepsTheFrameHidden) {
    personalWithAdmin();
    open();
    QTest::keyClicks(txtLogin(), "x");
    ticks(5);
    EXPECT_FALSE(frame()->isVisible());
}

TEST_F(LoginWindowTest, LoginButtonIsEnabledOnlyWithALoginName) {
    personalWithAdmin();
    open();
    ticks(2);
    auto* cmdLogin = control<QPushButton>("cmdLogin");
    // An empty login box must disable the button whatever the password holds.
    retype(txtLogin(), "");
    EXPECT_FALSE(cmdLogin->isEnabled());
    retype(txtPassword(), "Secret");
    EXPECT_FALSE(cmdLogin->isEnabled()) << "a password alone is not enough";
    QTest::keyClicks(txtLogin(), "a");
    EXPECT_TRUE(cmdLogin->isEnabled());
}

TEST_F(LoginWindowTest, ClickOnTheWindowShowsTheFrameAtOnce) {
    personalWithAdmin();
    for (bool doubleClick : {false, true}) {
        open();
        if (doubleClick)
            QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(frame()->isVisible()) << (doubleClick ? "double click" : "click");
    }
}

TEST_F(LoginWindowTest, CancelOrClosingEndsTheProgram) {
    personalWithAdmin();
    for (bool cancel : {true, false}) {
        m_exits = 0;
        open();
        ticks(2);
        if (cancel)
            QTest::mouseClick(control<QPushButton>("cmdCancel"), Qt::LeftButton);
        else
            m_window->close();
        EXPECT_EQ(m_exits, 1) << (cancel ? "Cancel" : "close");
        EXPECT_FALSE(m_window->isVisible());
        EXPECT_FALSE(timer()->isActive());
    }
    EXPECT_EQ(m_logins, 0);
}

TEST_F(LoginWindowTest, RefusedLoginsExplainWhy) {
    const QString cs = personalWithAdmin();
    // Adding and then removing "gone" checks that a deleted user is refused just like one that
    // never existed.
    admin::UserAdmin(cs, "pp").add("gone", "", "");
    admin::UserAdmin(cs, "pp").remove("gone");
    struct Case {
        const char* name;
        const char* password;
        const char* status;
        const char* passwordLeft;
    };
    // An unknown user keeps the typed password, while a wrong password clears it. Password
    // comparison is case-sensitive. The focus always returns to the password box, and no refusal
    // writes a register row.
    const Case cases[] = {
        {"nobody", "Secret", "User Not Found. Also check settings.", "Secret"},
        {"gone", "", "User Not Found. Also check settings.", ""},
        {"admin", "secret", "Invalid Password. Also check passphrase.", ""},
        {"admin", "SECRET", "Invalid Password. Also check passphrase.", ""},
        {"admin", "", "Invalid Password. Also check passphrase.", ""},
    };
    for (const Case& c : cases) {
        open();
        logIn(c.name, c.password);
        EXPECT_TRUE(status()->isVisible()) << c.name << "/" << c.password;
        EXPECT_EQ(status()->text(), c.status) << c.name << "/" << c.password;
        EXPECT_EQ(txtPassword()->text(), c.passwordLeft) << c.name << "/" << c.password;
        EXPECT_EQ(m_window->focusWidget(), txtPassword());
        EXPECT_TRUE(m_window->isVisible());
    }
    EXPECT_EQ(m_logins, 0);
    EXPECT_EQ(m_exits, 0);
    EXPECT_TRUE(registerRows(cs).empty());
}

TEST_F(LoginWindowTest, AcceptedPasswordsAreTrimmedAndCaseSensitive) {
    const QString cs = personalWithAdmin();
    admin::UserAdmin users(cs, "pp");
    struct Case {
        const char* stored;
        const char* typedName;
        const char* typedPassword;
    };
    // The login name matches regardless of case and is kept as typed. Spaces around both the typed
    // and the stored password are ignored. A blank stored password accepts an empty or all-space
    // entry.
    const Case cases[] = {
        {"Secret", "admin", "Secret"},
        {"Secret", "ADMIN", "Secret"},
        {"Secret", "Admin", "  Secret  "},
        {" Secret ", "admin", "Secret"},
        {"", "admin", ""},
        {"", "admin", "   "},
    };
    for (const Case& c : cases) {
        users.setPassword("admin", c.stored);
        m_logins = 0;
        // A fresh Session makes sure every checked field comes from this case's login.
        m_session = Session();
        open();
        logIn(c.typedName, c.typedPassword);
        ASSERT_EQ(m_logins, 1) << c.typedName << "/" << c.typedPassword << " "
                               << status()->text().toStdString();
        EXPECT_EQ(m_session.user.Userid, m_adminId);
        EXPECT_EQ(m_session.user.username, c.typedName);
        EXPECT_EQ(m_session.user.uname, "The Admin");
        EXPECT_EQ(m_session.dbModeInUse, kModePersonal);
        EXPECT_EQ(m_session.encryption.Password, "pp");
        EXPECT_FALSE(m_window->isVisible());
        EXPECT_FALSE(timer()->isActive());
    }
    EXPECT_EQ(m_exits, 0);
}

TEST_F(LoginWindowTest, EachLoginReplacesTheUsersRegisterRowAndStoresTheName) {
    const QString cs = personalWithAdmin();
    const int bob = admin::UserAdmin(cs, "pp").add("bob", "", "");
    // Expected address for each register row, taken from the same host lookup.
    const QString address = platform::GetIPAddress({});

    open();
    logIn("Bob", "");
    // The first login into an empty register gets id 1, and the name "Bob" still finds "bob".
    EXPECT_EQ(registerRows(cs), (std::vector<RegisterRow>{{1, bob, address}})) << "the first row is 1";

    for (int round = 0; round < 2; ++round) {
        open();
        logIn("ADMIN", "Secret");
        // Both rounds leave exactly two rows with admin at id 2, so a repeated login replaces that
        // user's row instead of adding one.
        EXPECT_EQ(registerRows(cs), (std::vector<RegisterRow>{{1, bob, address}, {2, m_adminId, address}}))
            << "round " << round;
    }
    EXPECT_EQ(m_logins, 3);
    // The stored name is the one typed, case included, and the next window offers it.
    EXPECT_EQ(platform::SettingsStore::read("Mivora", "Login", "LoginName"), "ADMIN");
    open();
    EXPECT_EQ(txtLogin()->text(), "ADMIN");
}

// Both databases hold "admin" with different passwords, so the result shows which database checked
// the login.
TEST_F(LoginWindowTest, SharedDatabaseIsUsedWhenItAnswers) {
    writeOptions("SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=MDB\nSHAREDPROVIDER=Microsoft.Jet.OLEDB.4.0\n"
                 "SHAREDPASSPHRASE=team\n");
    const QString personal = createFileDatabase("Personal.mdb");
    const QString shared = createFileDatabase("TeamShare.mdb");
    admin::UserAdmin(personal, "pp").add("admin", "mine", "");
    const int id = admin::UserAdmin(shared, "team").add("admin", "ours", "");

    open();
    EXPECT_EQ(frame()->title(), "Login credentials (Shared)");
    logIn("admin", "mine");
    // The Personal password is refused because the Shared database is the one in use.
    EXPECT_EQ(status()->text(), "Invalid Password. Also check passphrase.");
    retype(txtPassword(), "ours");
    QTest::mouseClick(control<QPushButton>("cmdLogin"), Qt::LeftButton);
    ASSERT_EQ(m_logins, 1);
    EXPECT_EQ(m_session.dbModeInUse, kModeShared);
    EXPECT_EQ(m_session.user.Userid, id);
    // The register row is written only to the database that was used.
    EXPECT_EQ(registerRows(shared).size(), 1u);
    EXPECT_TRUE(registerRows(personal).empty());
}

TEST_F(LoginWindowTest, UnreachableSharedDatabaseFallsBackToPersonal) {
    // The SQL data source here does not answer, so load() falls back to the Personal database and
    // says so in the frame title.
    writeOptions(
        "SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=SQL\nSHAREDPROVIDER=SQLOLEDB\nSHAREDDATASOURCE=127.0.0.1:1\n"
        "SHAREDDATABASE=team\nSHAREDUSERID=u\nSHAREDPASSWORD=p\n");
    const QString cs = createFileDatabase("Personal.mdb");
    admin::UserAdmin(cs, "pp").add("admin", "Secret", "");

    open();
    EXPECT_EQ(frame()->title(), "Login credentials (Personal)");
    logIn("admin", "Secret");
    EXPECT_EQ(m_logins, 1);
    EXPECT_EQ(m_session.dbModeInUse, kModePersonal);
}

TEST_F(LoginWindowTest, NoDatabaseEndsTheProgramWithDirections) {
    // Options exist but no database file is created, so neither database opens and load() fails
    // with directions to both paths.
    writeOptions();
    open();
    EXPECT_FALSE(m_loaded);
    ASSERT_EQ(m_messages.shown.size(), 1);
    EXPECT_EQ(m_messages.shown[0], "Neither the Shared or the Personal databases can be opened.  \n\n"
                                   "Please ensure that the options.dat file is located at [" +
                                       m_profile.profileFolder() +
                                       "/My Documents/mivora/options.dat] and in working order.\n"
                                       "Also ensure that the databases are located at [" +
                                       m_profile.dataFolder() + "/database/Personal.mdb]");
    EXPECT_EQ(m_exits, 1);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(LoginWindowTest, MissingOptionsFileEndsTheProgram) {
    // No options.dat is written, so load() stops at reading the options.
    open();
    EXPECT_FALSE(m_loaded);
    EXPECT_EQ(m_messages.shown, QStringList{"Problem reading the options.dat file"});
    EXPECT_EQ(m_exits, 1);
}

TEST_F(LoginWindowTest, BackgroundIsOneOfTheFivePicturesWhenThereAreAny) {
    personalWithAdmin();
    open();
    EXPECT_EQ(m_window->pictureFile(), "") << "no pictures installed";

    // Pictures are looked up under the program folder as images/mivora1.jpg through mivora5.jpg.
    QDir().mkpath(m_profile.programFolder() + "/images");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(picture.save(m_profile.programFolder() + "/images/mivora" + QString::number(n) + ".jpg"));
    QSet<QString> seen;
    // Forty opens give the random choice many chances to differ. Every file seen must still be one
    // of the five.
    for (int i = 0; i < 40; ++i) {
        open();
        seen.insert(m_window->pictureFile());
    }
    for (const QString& file : seen)
        EXPECT_TRUE(QRegularExpression("/images/mivora[1-5]\\.jpg$").match(file).hasMatch())
            << file.toStdString();
    EXPECT_GT(seen.size(), 1) << "the picture is chosen at random";
}

} // namespace
