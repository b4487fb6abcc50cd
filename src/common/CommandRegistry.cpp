/*
 * Keeps the program's commands in registration order and finds one by menu key or by hot-key
 * function with a linear search. add refuses, and logs instead of adding, a row whose key or
 * function is already taken, that has no run action, or that has neither key nor function.
 */
#include "common/CommandRegistry.h"

#include "common/ErrorLog.h"

#include <algorithm>

namespace mivora {

bool CommandRegistry::add(CommandRow row) {
    // A key of 0 means no menu entry, so several rows may carry it.
    const bool keyTaken = row.key != 0 && byKey(row.key) != nullptr;
    const bool functionTaken = !row.function.isEmpty() && byFunction(row.function) != nullptr;
    if (keyTaken || functionTaken || !row.run || (row.key == 0 && row.function.isEmpty())) {
        logFailure({QStringLiteral("Commands."), QStringLiteral("add")},
                   QStringLiteral("Command %1 %2 is registered twice or cannot run.")
                       .arg(row.key)
                       .arg(row.function));
        return false;
    }
    m_rows.push_back(std::move(row));
    return true;
}

const CommandRow* CommandRegistry::byKey(qint32 key) const {
    if (key == 0)
        return nullptr;
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [key](const CommandRow& row) { return row.key == key; });
    return found == m_rows.end() ? nullptr : &*found;
}

const CommandRow* CommandRegistry::byFunction(const QString& function) const {
    if (function.isEmpty())
        return nullptr;
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&function](const CommandRow& row) {
        // Case is ignored, so "Paste" and "PASTE" also count as taken in add.
        return row.function.compare(function, Qt::CaseInsensitive) == 0;
    });
    return found == m_rows.end() ? nullptr : &*found;
}

} // namespace mivora
