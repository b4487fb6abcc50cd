#pragma once

#include <QtGlobal>
#include <optional>

namespace mivora {

/// Database modes: which database an item or an operation belongs to. The numbers are stored in databases,
/// tables and log records, so they never change.
enum class DbMode : qint32 {
    BuiltIn = 0, ///< built-in entries and the System database
    Shared = 1,
    Personal = 2,
    Temporary = 3,
};

inline constexpr DbMode kModeBuiltIn = DbMode::BuiltIn;
inline constexpr DbMode kModeShared = DbMode::Shared;
inline constexpr DbMode kModePersonal = DbMode::Personal;
inline constexpr DbMode kModeTemporary = DbMode::Temporary;

/// A mode as the number a database column, a settings value or a log text holds.
constexpr qint32 toNumber(DbMode mode) {
    return static_cast<qint32>(mode);
}

/// The mode a stored number names; nothing for a number that names none.
constexpr std::optional<DbMode> dbModeFromNumber(qint32 number) {
    if (number < toNumber(DbMode::BuiltIn) || number > toNumber(DbMode::Temporary))
        return std::nullopt;
    return static_cast<DbMode>(number);
}

} // namespace mivora
