/*
 * Builds the hidden main window, titled with the version text; startUp calls resetClipTable on the
 * item tables.
 */
#include "menus/MainForm.h"

#include "startup/Session.h"
#include "startup/Version.h"
#include "store/table/ItemTable.h"

namespace mivora {

frmMainForm::frmMainForm(Session& session, ItemTables& tables, QWidget* parent)
    : QWidget(parent), m_session(session), m_tables(tables) {
    setObjectName(QStringLiteral("frmMainForm"));
    setWindowTitle(VersionText());
}

void frmMainForm::startUp() {
    m_tables.resetClipTable();
}

} // namespace mivora
