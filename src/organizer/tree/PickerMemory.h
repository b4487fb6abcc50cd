#pragma once

#include "common/DbMode.h"

#include <QString>

namespace mivora::tree {

/// What the folder pickers remember across dialogs, so that the next one opens where the user picked last:
/// the database and category, and for each database and category the folder and its node key text. One
/// object lives as long as the program; it starts on the root entries with no node remembered.
struct PickerMemory {
    struct Folder {
        qint32 key = 0;
        QString nodeKey; ///< empty until the user picks a folder
    };

    DbMode lastMode = kModeBuiltIn; ///< BuiltIn until a picker sets it
    qint32 lastCategory = 0;        ///< 0 until a picker sets it
    /// [mode - 1][category - 15] for Shared and Personal, knowledge items and templates.
    Folder folders[2][2] = {{{2, {}}, {3, {}}}, {{5, {}}, {6, {}}}};

    /// The remembered folder of a database (1 or 2) and category (15 or 16); nullptr for any other.
    Folder* folder(DbMode mode, qint32 category) {
        if ((mode != kModeShared && mode != kModePersonal) || category < 15 || category > 16)
            return nullptr;
        return &folders[toNumber(mode) - 1][category - 15];
    }
};

} // namespace mivora::tree
