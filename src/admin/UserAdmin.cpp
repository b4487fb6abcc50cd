/*
 * Manages the user rows of one database's MivoUsers table. Every method opens its own Connection
 * from the stored connection string. liveUserId is the shared lookup, and it treats only rows
 * whose itemDeleted is null as users. As a result, add, remove, setPassword and exists all ignore
 * deleted rows, and list shows only live ones.
 */
#include "admin/UserAdmin.h"

#include "platform/Database.h"
#include "startup/login/StoredPassword.h"

#include <stdexcept>

namespace mivora::admin {

using platform::Connection;
using platform::ParamType;

UserAdmin::UserAdmin(QString connectionString, QString passphrase, bool hashPasswords)
    : m_connectionString(std::move(connectionString)), m_passphrase(std::move(passphrase)),
      m_hashPasswords(hashPasswords) {
}

// Both sides are compared upper-cased, so "admin" and "Admin" find the same row; the result is -1
// when no live row matches.
int UserAdmin::liveUserId(const QString& username) const {
    Connection connection(m_connectionString);
    auto find = connection.command(
        QStringLiteral("select Userid from MivoUsers where upper(username) = ? and itemDeleted is null"));
    find.addParameter(QStringLiteral("@username"), ParamType::Text, username.toUpper());
    auto rows = find.open();
    return rows.eof() ? -1 : rows.value(0).toInt();
}

bool UserAdmin::exists(const QString& username) const {
    return liveUserId(username) >= 0;
}

int UserAdmin::add(const QString& username, const QString& password, const QString& fullName) {
    // Only the emptiness test uses the trimmed name; the name is stored exactly as given.
    if (username.trimmed().isEmpty())
        throw std::runtime_error("A user name must not be empty.");
    if (exists(username))
        throw std::runtime_error(
            QStringLiteral("The user \"%1\" already exists.").arg(username).toStdString());
    Connection connection(m_connectionString);
    auto rows = connection.open(QStringLiteral("select max(Userid) from MivoUsers"));
    // max over an empty table is null, so the first user gets 1; with a largest id of 7 the next
    // is 8. Deleted rows still count toward the maximum, so their ids are not handed out again.
    const int id = rows.isNull(0) ? 1 : rows.value(0).toInt() + 1;
    auto insert =
        connection.command(QStringLiteral("insert into MivoUsers (Userid, username, uname, userpassword, "
                                          "passwordfailures) values (?, ?, ?, ?, 0)"));
    insert.addParameter(QStringLiteral("@Userid"), ParamType::Integer, id);
    insert.addParameter(QStringLiteral("@username"), ParamType::Text, username);
    // An empty full name falls back to the user name.
    insert.addParameter(QStringLiteral("@uname"), ParamType::Text, fullName.isEmpty() ? username : fullName);
    // Stored in whatever form StoredPassword::make gives for this passphrase and scheme;
    // setPassword makes the same call, so both paths store passwords alike.
    insert.addParameter(QStringLiteral("@userpassword"), ParamType::Text,
                        StoredPassword::make(password, m_passphrase, m_hashPasswords));
    insert.execute();
    return id;
}

void UserAdmin::remove(const QString& username) {
    const int id = liveUserId(username);
    if (id < 0)
        throw std::runtime_error(QStringLiteral("There is no user \"%1\".").arg(username).toStdString());
    Connection connection(m_connectionString);
    // The row stays, with itemDeleted set; because exists checks only live rows, the same name can
    // later be added again under a new id.
    auto update = connection.command(QStringLiteral("update MivoUsers set itemDeleted = 1 where Userid = ?"));
    update.addParameter(QStringLiteral("@Userid"), ParamType::Integer, id);
    update.execute();
}

void UserAdmin::setPassword(const QString& username, const QString& password) {
    const int id = liveUserId(username);
    if (id < 0)
        throw std::runtime_error(QStringLiteral("There is no user \"%1\".").arg(username).toStdString());
    Connection connection(m_connectionString);
    auto update =
        connection.command(QStringLiteral("update MivoUsers set userpassword = ? where Userid = ?"));
    update.addParameter(QStringLiteral("@userpassword"), ParamType::Text,
                        StoredPassword::make(password, m_passphrase, m_hashPasswords));
    update.addParameter(QStringLiteral("@Userid"), ParamType::Integer, id);
    update.execute();
}

std::vector<UserRow> UserAdmin::list() const {
    Connection connection(m_connectionString);
    auto rows = connection.open(QStringLiteral("select Userid, username, uname, userpassword from MivoUsers "
                                               "where itemDeleted is null order by Userid"));
    std::vector<UserRow> users;
    for (; !rows.eof(); rows.moveNext())
        users.push_back({rows.value(0).toInt(), rows.value(1).toString(), rows.value(2).toString(),
                         !rows.value(3).toString().isEmpty()});
    return users;
}

} // namespace mivora::admin
