#pragma once

#include <QString>
#include <vector>

namespace mivora::admin {

struct UserRow {
    int userId = 0;
    QString username;
    QString uname;
    bool hasPassword = false;
};

/// The users of one item database, with passwords kept as the login checks them: enciphered by the
/// database's passphrase, or hashed when `hashPasswords` (its options choose the modern scheme). Throws
/// std::runtime_error with a message for the user on failure.
class UserAdmin {
public:
    UserAdmin(QString connectionString, QString passphrase, bool hashPasswords = false);

    /// Adds a user; a live user of the same name (compared without regard to case) is an error.
    int add(const QString& username, const QString& password, const QString& fullName);
    /// Marks the user deleted, as the program does with every row; the login then ignores it.
    void remove(const QString& username);
    void setPassword(const QString& username, const QString& password);
    std::vector<UserRow> list() const;
    /// Whether a live user of that name exists.
    bool exists(const QString& username) const;

private:
    int liveUserId(const QString& username) const;

    QString m_connectionString;
    QString m_passphrase;
    bool m_hashPasswords = false;
};

} // namespace mivora::admin
