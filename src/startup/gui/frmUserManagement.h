#pragma once

#include "startup/login/UserManagement.h"

#include <QWidget>
#include <memory>

namespace Ui {
class frmUserManagement;
}

namespace mivora {

/// The "Change Password" window: the logged-in user's name and password in the Shared or the Personal
/// database. UserManagement decides; the window shows. It closes after a stored change or Cancel and
/// remembers its placement.
class frmUserManagement : public QWidget {
    Q_OBJECT
public:
    frmUserManagement(Session& session, platform::UserMessages& messages, QWidget* parent = nullptr);
    ~frmUserManagement() override;

    /// Clears the boxes, offers the databases, restores the placement and looks the user up in the first
    /// database offered.
    void load();

public slots:
    void save();
    void cancel();

private:
    void chooseDatabase(const QString& database);
    void updateSave();

    std::unique_ptr<Ui::frmUserManagement> m_ui;
    UserManagement m_users;
};

} // namespace mivora
