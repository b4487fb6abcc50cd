#include "app/Program.h"

#include "platform/SettingsStore.h"
#include "startup/login/LoginWindow.h"
#include "startup/login/UserDatabase.h"

#include <QApplication>
#include <QTimer>

namespace mivora {
namespace {

int setting(const char* key, int defaultValue) {
    return platform::SettingsStore::readInt(QStringLiteral("Mivora"), QStringLiteral("frmMainForm."),
                                            QString::fromLatin1(key), defaultValue);
}

} // namespace

Program::Program() = default;

Program::~Program() {
    delete m_login;
}

bool Program::start() {
    if (frmStartUp::AnotherInstanceRunning(m_lock))
        return false;
    m_login = new frmStartUp(
        m_session, m_messages, [this] { ExitProgram(); }, [this] { loggedIn(); });
    m_login->setAttribute(Qt::WA_DeleteOnClose, false);
    return m_login->load();
}

void Program::loggedIn() {
    m_loggedIn = true;
    m_tables = std::make_unique<ItemTables>(setting("MemClipCount", 64000), setting("MemSearchCount", 190));
    m_database = std::make_unique<ItemDatabase>(m_session, *m_tables);
    // Until the menus exist the main window's start-up work is the item load alone.
    m_tables->resetClipTable();
    m_database->LoadTextManipulationMenuFromDB();
    m_tables->SystemItemBoundary = static_cast<qint16>(m_tables->ClipCount);
    if (m_session.options.bSharedUse)
        m_database->loadSharedAtStartUp();
    m_database->DBLoadKXToMemory(false, ItemDatabase::personalLoadQuery(), kModePersonal);
    QTimer::singleShot(0, m_login, &QWidget::hide);
}

void Program::ExitProgram() {
    if (m_loggedIn)
        DBDeleteRegistry(m_session, m_session.options.bSharedUse ? kModeShared : kModePersonal,
                         m_session.user.Userid);
    QTimer::singleShot(0, qApp, [this] { QApplication::exit(m_exitCode); });
}

} // namespace mivora
