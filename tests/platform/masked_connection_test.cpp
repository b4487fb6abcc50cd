#include "TestSupport.h"
#include "common/clsOptionsRead.h"
#include "platform/Database.h"
#include "platform/MaskedConnectionString.h"

using namespace mivora;
using platform::maskedConnectionString;

// Every form the options reader builds, with passwords that try to look like the rest of the string.
TEST(MaskedConnectionString, HidesThePasswordOfEveryFormAndNothingElse) {
    struct Case {
        QString connection;
        QString expected;
    };
    const Case cases[] = {
        {clsOptionsRead::fileConnectionString("Microsoft.Jet.OLEDB.4.0", "/d/Personal.mdb", "jet pw"),
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source = /d/Personal.mdb ;Jet OLEDB:Database "
         "Password=********;"},
        {clsOptionsRead::serverConnectionString("SQLOLEDB", "srv:5433", "Items", "me", "p=w"),
         "Provider=SQLOLEDB;Data Source = srv:5433;Initial Catalog=Items;User Id=me;Password=********;"},
        {clsOptionsRead::sharedServerConnectionString("sqlncli10", "srv", "Team", "me", "a;b;c"),
         "Provider=sqlncli10;Initial Catalog=Team;Data Source=srv;UId=me;pwd=********;"},
        {clsOptionsRead::sharedServerConnectionString("PostgreSQL", "srv", "Team", "me", "x;User Id=y"),
         "Provider=PostgreSQL;Data Source=srv;Initial Catalog=Team;User Id=me;Password=********;User Id=y;"},
        // No password set: there is nothing to hide, and an empty value says so.
        {clsOptionsRead::serverConnectionString("SQLOLEDB", "srv", "Items", "me", ""),
         "Provider=SQLOLEDB;Data Source = srv;Initial Catalog=Items;User Id=me;Password=;"},
        {"", ""},
        {"PASSWORD = secret ; data source=x", "PASSWORD =********; data source=x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskedConnectionString(c.connection), c.expected) << c.connection.toStdString();
}

// What the masking leaves must still name the same database to a person reading it.
TEST(MaskedConnectionString, LeavesTheTargetReadable) {
    const QString cs =
        clsOptionsRead::serverConnectionString("SQLOLEDB", "db.example:5433", "Items", "me", "pw;x");
    const auto original = platform::parseConnectionString(cs);
    const auto masked = platform::parseConnectionString(maskedConnectionString(cs));
    EXPECT_EQ(masked.host, original.host);
    EXPECT_EQ(masked.port, original.port);
    EXPECT_EQ(masked.database, original.database);
    EXPECT_EQ(masked.user, original.user);
    EXPECT_FALSE(maskedConnectionString(cs).contains("pw"));
}
