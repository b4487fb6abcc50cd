#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "common/ErrorLog.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "startup/StartUpFailure.h"

using namespace mivora;

namespace {

// The failure a database gives when it cannot be opened, as the start-up would meet it.
platform::DbError openFailure(const QString& connectionString) {
    try {
        platform::Connection connection(connectionString);
    } catch (const platform::DbError& error) {
        return error;
    }
    ADD_FAILURE() << "the database opened";
    return platform::DbError("opened");
}

} // namespace

QStringList errorsShown(const test::ScriptedMessages& messages) {
    QStringList texts;
    for (const auto& box : messages.boxes) {
        EXPECT_EQ(box.kind, test::ScriptedMessages::Kind::Error) << box.text.toStdString();
        texts << box.text;
    }
    return texts;
}

// Only a database that cannot be opened at all ends the start-up with the message; every failure is logged
// under the step it stopped at. The message names where the databases are, never their passwords.
TEST(StartUpFailure, DatabaseThatCannotBeOpenedGetsTheMessageOthersOnlyTheLog) {
    test::TempProfile profile;
    // Nothing installed: the Personal database file the options name does not exist.
    profile.writeDataFile("options.dat", "PERSONALTECHNOLOGY=MDB\nPERSONALPROVIDER=Microsoft.Jet.OLEDB.4.0\n"
                                         "PERSONALPASSWORD=s3cret\n");
    clsOptionsRead options;
    options.init();
    const QString personal = options.getPersonalConnectionString();
    ASSERT_TRUE(personal.contains("s3cret"));

    {
        test::ScriptedMessages messages;
        EXPECT_TRUE(reportStartUpFailure(openFailure(personal), 12, options, messages));
        EXPECT_EQ(
            errorsShown(messages),
            QStringList{"Sorry, Mivora can not continue.  \r\nThe user database file could be located at " +
                        options.getSharedActiveConnectionString() + " or " +
                        QString(personal).replace("s3cret", "********")});
    }
    {
        test::ScriptedMessages messages;
        EXPECT_FALSE(reportStartUpFailure(platform::DbError("no such table: ClipboardItems", 1), 15, options,
                                          messages));
        EXPECT_FALSE(reportStartUpFailure(Failure(errors::kSubscriptOutOfRange, "Subscript out of range"), 5,
                                          options, messages));
        EXPECT_TRUE(messages.boxes.empty());
    }

    const QString log = profile.logText();
    EXPECT_EQ(log.count("frmMainForm.Form_Load"), 3);
    EXPECT_TRUE(log.contains(QString::number(platform::kGeneralFailure))) << log.toStdString();
    EXPECT_FALSE(log.contains("s3cret")) << log.toStdString();
}

// Both engines report a database they cannot reach as the general failure.
TEST(StartUpFailure, UnreachableDatabasesAreTheGeneralFailureOnBothEngines) {
    test::TempProfile profile;
    EXPECT_EQ(openFailure("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + profile.dataFolder() +
                          "/missing.mdb;Jet OLEDB:Database Password=x")
                  .number(),
              platform::kGeneralFailure);
    EXPECT_EQ(
        openFailure("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=none;User Id=u;Password=p")
            .number(),
        platform::kGeneralFailure);
}
