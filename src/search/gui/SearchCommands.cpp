/*
 * Carries out the Find command and the two kinds of export. `mnuSearch` keeps at most one Find
 * dialog and runs it modally. When the dialog records a search request in the shared
 * `SearchState`, it rebuilds the results menu and may pop it up. Both exports build a
 * `SearchExports` on the session's tables and database. A `Running` guard sets `m_exporting`, so a
 * call that arrives while an export is under way returns at once.
 */
#include "search/gui/SearchCommands.h"

#include "common/ErrorLog.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "platform/TextEditor.h"
#include "platform/UserMessages.h"
#include "platform/gui/WindowHome.h"
#include "search/SearchMenu.h"
#include "search/export/SearchExports.h"
#include "search/gui/frmSearch.h"

#include <QCoreApplication>

namespace mivora {

namespace {

/// Marks an export as running for as long as it is in scope, however it ends.
class Running {
public:
    // The flag is set on construction and cleared in the destructor, so an exception that leaves
    // the export still clears it.
    explicit Running(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Running() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

SearchCommands::SearchCommands(Parts parts) : m_parts(std::move(parts)) {
}

SearchCommands::~SearchCommands() {
    delete m_dialog;
}

void SearchCommands::mnuSearch() {
    // m_dialog is a QPointer, so it reads null once the dialog object is gone. A non-null value
    // means a Find window is still waiting in exec.
    if (m_dialog) {
        platform::bringToFront(*m_dialog);
        return;
    }
    m_dialog = new frmSearch(m_parts.session, m_parts.tables, m_parts.clipboard, m_parts.messages, m_state,
                             m_parts.dataFolder);
    m_dialog->load();
    m_dialog->exec();
    // The dialog is deleted as soon as exec returns. Its outcome lives on only in m_state, which
    // it was given by reference.
    delete m_dialog;
    if (!m_state.SearchRequested)
        return;
    SearchMenu menu(m_parts.session, m_parts.tables, m_parts.database, m_parts.menus, m_parts.showText);
    // The popup appears only when the menu was rebuilt and a popResults callback was supplied.
    if (menu.ReCreateSearchMenu(m_state.LastSearchText, m_state) && m_parts.popResults)
        m_parts.popResults();
}

void SearchCommands::exportSearchResults(qint32 key) {
    if (m_exporting)
        return;
    const Running running(m_exporting);
    SearchExports exports(m_parts.session, m_parts.tables, m_parts.database);
    QString text;
    // Only kExportTable passes plainPath as true. kExportTableStructure therefore gives each
    // folder of the path its own column.
    if (key == menukeys::kExportMatrix)
        text = exports.ExportToMatrix(m_parts.showText);
    else
        text = exports.ExportToTable(key == menukeys::kExportTable);
    // The export's text becomes the working text, and SaveToClipboard copies it onto the
    // clipboard.
    m_parts.execution.workingText = text;
    m_parts.execution.SaveToClipboard();
}

void SearchCommands::ExportToCSVFile() {
    // The export lets waiting events run, and a hot key among them must not start a second one.
    if (m_exporting)
        return;
    const Running running(m_exporting);
    QCoreApplication::processEvents();
    const QString path = m_parts.dataFolder + QStringLiteral("/export.csv");
    // When writing fails, the error is logged with the path and shown to the user. The function
    // then returns without opening the editor.
    if (const Expected<void> written =
            SearchExports(m_parts.session, m_parts.tables, m_parts.database).ExportToCSVFile(path);
        !written) {
        const QString& error = written.error().description;
        logFailure(LogSite{QStringLiteral("Search."), "ExportToCSVFile"}, path + QStringLiteral(": ") + error,
                   0, 3);
        m_parts.messages.error(QStringLiteral("The export could not be written to ") + path +
                               QStringLiteral("\r\n") + error);
        return;
    }
    QCoreApplication::processEvents();
    QString editorError;
    // If the editor cannot be opened, this is only logged; the user still sees the Done message
    // with the path.
    if (!m_parts.editor.open(path, &editorError))
        logFailure(LogSite{QStringLiteral("Search."), "ExportToCSVFile"},
                   editorError + QStringLiteral(" DLL:"), 0, 5);
    QCoreApplication::processEvents();
    m_parts.messages.information(QStringLiteral("Done! \r\n") + path);
}

} // namespace mivora
