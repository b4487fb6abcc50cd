#pragma once

#include <QtGlobal>

/// Keys of the built-in menu entries and of the System commands that the dispatcher runs itself. Every
/// entry's command identifier is its key, so these are also what a chosen entry reports.
namespace mivora::menukeys {

inline constexpr qint32 kRoot = -1;
inline constexpr qint32 kNone = 0; ///< keys never assigned keep this value; choosing one does nothing

// The root menu's entries and folders.
inline constexpr qint32 kSharedKnowledge = 2;
inline constexpr qint32 kSharedTemplates = 3;
inline constexpr qint32 kPersonalKnowledge = 5;
inline constexpr qint32 kPersonalTemplates = 6;
inline constexpr qint32 kAddItem = 8;
inline constexpr qint32 kSearch = 10;
inline constexpr qint32 kSearchResults = 11;
inline constexpr qint32 kOrganizer = 13;
inline constexpr qint32 kTemporaryItems = 15;
inline constexpr qint32 kNotepad = 17;
inline constexpr qint32 kUserManagement = 21;
inline constexpr qint32 kImportExport = 22;
inline constexpr qint32 kTextManipulation = 24;
inline constexpr qint32 kExit = 27;
inline constexpr qint32 kDataImport = 32;
inline constexpr qint32 kDataExport = 33;

// The search-results menu.
inline constexpr qint32 kSearchMaster = 100;
inline constexpr qint32 kExportTable = 102;
inline constexpr qint32 kExportTableStructure = 103;
inline constexpr qint32 kExportMatrix = 104;

// The temporary-storage menu; stored entries follow the last built-in key.
inline constexpr qint32 kTemporaryMaster = 900;
inline constexpr qint32 kTemporaryAddKnowledge = 903;
inline constexpr qint32 kTemporaryAddTemplate = 904;
inline constexpr qint32 kTemporaryMerge = 905;
inline constexpr qint32 kTemporarySave = 906;
inline constexpr qint32 kTemporaryClear = 907;
inline constexpr qint32 kTemporaryLastBuiltIn = 908;
/// The temporary menu's own entries before the stored ones.
inline constexpr qint32 kTemporaryBuiltInEntries = 8;

// System commands with a window or procedure of their own; the text commands and the range they share with
// these are named in text/CommandKeys.h.
inline constexpr qint32 kOrganizerCommand = 714;
inline constexpr qint32 kClearClipboard = 715;
inline constexpr qint32 kSpreadsheetFirst = 801;
inline constexpr qint32 kSpreadsheetSecond = 802;
inline constexpr qint32 kSpreadsheetThird = 803;
inline constexpr qint32 kSpreadsheetFifth = 805;

} // namespace mivora::menukeys
