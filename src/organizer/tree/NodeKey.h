#pragma once

#include "common/DbMode.h"

#include <QString>
#include <optional>

namespace mivora::tree {

/// The key text every tree node and list row of an item carries: "S", the database mode as one digit, the
/// item key in decimal ("S1-30990", "S21005", "S12").
QString nodeKey(DbMode mode, qint32 key);
/// The database mode of a key text (its second character); nothing when the text is not a key text.
std::optional<DbMode> modeFromNodeKey(const QString& keyText);
/// The item key of a key text (from its third character); 0 when the text is not a key text.
qint32 keyFromNodeKey(const QString& keyText);

} // namespace mivora::tree
