/*
 * Tests the user management window, which edits the logged-in user's name and password in the
 * Personal or, when in use, the Shared database. start() writes options.dat, creates the
 * databases, adds "admin" and initialises the session options. It then loads "admin" from Personal
 * into the session, as a login would, before building, loading and showing the window. The combo
 * lists Shared first when it is in use. Picking a database fills the boxes from that database's
 * record, or clears them and keeps Save disabled when the user is missing there. Save writes the
 * name and the password, enciphered with that database's passphrase, and closes; Cancel and Escape
 * close without storing.
 */
#include "Controls.h"
#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "admin/UserAdmin.h"
#include "common/Session.h"
#include "common/clsEncryption.h"
#include "platform/Database.h"
#include "startup/gui/frmUserManagement.h"
#include "startup/login/UserDatabase.h"
#include "store/Schema.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace mivora;
using platform::Connection;

namespace {

// Personal and Shared file databases; "admin" logged in to the Personal one.
class UserManagementWindowTest : public testing::Test {
protected:
    void SetUp() override {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Mivora", "Mivora").clear();
    }

    // sharedInUse adds the Shared option lines and database. adminInShared also gives that
    // database an "admin" whose password is "ours", so the two databases can be told apart.
    void start(bool sharedInUse, bool adminInShared) {
        QByteArray options = "PERSONALTECHNOLOGY=MDB\nPERSONALPROVIDER=Microsoft.Jet.OLEDB.4.0\n"
                             "PERSONALPASSPHRASE=pp\n";
        if (sharedInUse)
            options += "SHAREDUSE=YES\nSHAREDDBTECHNOLOGY=MDB\nSHAREDPROVIDER=Microsoft.Jet.OLEDB.4.0\n"
                       "SHAREDPASSPHRASE=team\n";
        m_profile.writeDataFile("options.dat", options);
        m_personal = createFileDatabase("Personal.mdb");
        m_adminId = admin::UserAdmin(m_personal, "pp").add("admin", "mine", "The Admin");
        if (sharedInUse) {
            const QString shared = createFileDatabase("TeamShare.mdb");
            if (adminInShared)
                admin::UserAdmin(shared, "team").add("admin", "ours", "");
        }
        // The options find the Shared database in use only when it answers.
        ASSERT_EQ(m_session.options.init(), clsOptionsRead::InitResult::Done);
        m_session.dbModeInUse = kModePersonal;
        // The session user must be set before the window loads, since the window looks that user
        // up in each database.
        m_session.user = *GetPassword(m_session, kModePersonal, "admin", nullptr);

        m_window = std::make_unique<frmUserManagement>(m_session, m_messages);
        // The window is shown here so the tests can check that Save, Cancel and the keys hide it.
        m_window->load();
        m_window->show();
    }

    QString createFileDatabase(const QString& file) { return m_profile.createFileDatabase(file); }

    template <typename T> T* control(const char* name) const { return test::control<T>(*m_window, name); }
    QComboBox* combo() const { return control<QComboBox>("Combo1"); }
    QLineEdit* user() const { return control<QLineEdit>("txtUser"); }
    QLineEdit* password() const { return control<QLineEdit>("txtPassword"); }
    QPushButton* save() const { return control<QPushButton>("cmdOK"); }
    static QStringList items(const QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    test::TempProfile m_profile;
    Session m_session;
    test::ScriptedMessages m_messages;
    std::unique_ptr<frmUserManagement> m_window;
    QString m_personal;
    int m_adminId = 0;
};

TEST_F(UserManagementWindowTest, OffersThePersonalDatabaseAloneWithoutTheShared) {
    start(false, false);
    EXPECT_EQ(items(combo()), QStringList({"Personal Database"}));
    EXPECT_EQ(user()->text(), "admin");
    EXPECT_EQ(password()->text(), "mine");
    EXPECT_TRUE(save()->isEnabled());

    user()->clear();
    // Save needs text in both boxes.
    EXPECT_FALSE(save()->isEnabled()) << "both boxes are needed";
}

TEST_F(UserManagementWindowTest, SwitchingToADatabaseWithoutTheUserClearsTheBoxes) {
    start(true, false);
    EXPECT_EQ(items(combo()), QStringList({"Shared Database", "Personal Database"}));
    // Shared is listed first and lacks "admin", so load() reports the lost password and leaves the
    // boxes empty.
    EXPECT_EQ(m_messages.shown, QStringList({"Sorry, your old password could not be retrieved."}));
    EXPECT_TRUE(user()->text().isEmpty());

    combo()->setCurrentText("Personal Database");
    EXPECT_EQ(password()->text(), "mine");
    EXPECT_TRUE(save()->isEnabled());

    combo()->setCurrentText("Shared Database");
    EXPECT_TRUE(user()->text().isEmpty());
    EXPECT_TRUE(password()->text().isEmpty());
    EXPECT_FALSE(save()->isEnabled());
    // Typing into the boxes does not make a missing user savable.
    QTest::keyClicks(user(), "admin");
    QTest::keyClicks(password(), "guess");
    EXPECT_FALSE(save()->isEnabled());
}

TEST_F(UserManagementWindowTest, SaveStoresTheBoxesAndCloses) {
    start(true, true);
    EXPECT_EQ(password()->text(), "ours") << "the Shared database comes first, with its own passphrase";
    combo()->setCurrentText("Personal Database");
    user()->setText("Ann O'Neil");
    password()->setText("fresh");
    QTest::mouseClick(save(), Qt::LeftButton);

    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_session.user.username, "Ann O'Neil");
    // The password is stored enciphered with the Personal passphrase "pp", and the session is
    // updated as well as the database.
    EXPECT_EQ(clsEncryption::decipher("pp", m_session.user.userpassword), "fresh");
    // Looking up the lower-case name finds the record, and its Userid is unchanged, so Save
    // renamed the existing record instead of adding one.
    const auto stored = GetPassword(m_session, kModePersonal, "ann o'neil", nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Userid, m_adminId);
    EXPECT_EQ(clsEncryption::decipher("pp", stored->userpassword), "fresh");
    EXPECT_TRUE(m_messages.shown.isEmpty());
}

TEST_F(UserManagementWindowTest, CancelClosesWithoutStoring) {
    start(false, false);
    password()->setText("changed");
    QTest::mouseClick(control<QPushButton>("cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(
        clsEncryption::decipher("pp", GetPassword(m_session, kModePersonal, "admin", nullptr)->userpassword),
        "mine");
}

TEST_F(UserManagementWindowTest, TheCurrentPasswordIsMasked) {
    start(false, false);
    EXPECT_EQ(password()->text(), "mine");
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password()->displayText().contains("mine"));
}

TEST_F(UserManagementWindowTest, EnterSavesAndEscapeCancels) {
    start(false, false);
    struct Case {
        Qt::Key key;
        const char* storedAfter;
    };
    // Escape runs first, so "mine" is still stored when it is checked, and Return then stores
    // "typed".
    for (const Case& c : {Case{Qt::Key_Escape, "mine"}, Case{Qt::Key_Return, "typed"}}) {
        SCOPED_TRACE(c.storedAfter);
        // Each case loads and shows the window again, because the previous key closed it.
        m_window->load();
        m_window->show();
        password()->selectAll();
        QTest::keyClicks(password(), "typed");
        QTest::keyClick(password(), c.key);
        EXPECT_FALSE(m_window->isVisible());
        EXPECT_EQ(clsEncryption::decipher(
                      "pp", GetPassword(m_session, kModePersonal, "admin", nullptr)->userpassword),
                  c.storedAfter);
    }
}

} // namespace
