#pragma once

#include <QtGlobal>

/// The keys of the Text Manipulation menu: each command item of the System database carries its command's
/// key, and each submenu a folder key that a hot key can pop up directly. Captions and help lines are rows of
/// that database; only these numbers are fixed in the program.
namespace mivora::textkeys {

/// The range the System database's command items use.
inline constexpr qint32 kFirstCommand = 581;
inline constexpr qint32 kLastCommand = 807;

// Submenus (the folder key a hot key pops up).
inline constexpr qint32 kMenuCommaDelimited = 589;
inline constexpr qint32 kMenuEnumeration = 595;
inline constexpr qint32 kMenuExtractColumn = 604;
inline constexpr qint32 kMenuInsert = 616;
inline constexpr qint32 kMenuWords = 624;
inline constexpr qint32 kMenuMiscellaneous = 637;
inline constexpr qint32 kMenuExplorerPath = 650;
inline constexpr qint32 kMenuRemoveLine = 660;
inline constexpr qint32 kMenuTrim = 673;
inline constexpr qint32 kMenuVisualBasic = 683;
inline constexpr qint32 kMenuCaseChange = 693;
inline constexpr qint32 kMenuAppend = 719;

// Adding to lines.
inline constexpr qint32 kPrefixEachLine = 582;       ///< an entered text in front of each non-blank line
inline constexpr qint32 kSuffixEachLine = 583;       ///< an entered text after each non-blank line
inline constexpr qint32 kStartEachLineWith = 585;    ///< each non-blank line completed to start with a text
inline constexpr qint32 kEndEachLineWith = 721;      ///< each non-blank line completed to end with a text
inline constexpr qint32 kPrefixFromSecondList = 587; ///< the lines of a second list in front, one each
inline constexpr qint32 kSuffixFromSecondList = 588; ///< the lines of a second list after, one each

// Comma-separated lists.
inline constexpr qint32 kLinesToList = 592;
inline constexpr qint32 kLinesToQuotedList = 593;
inline constexpr qint32 kListToLines = 594;

// Enumeration and repetition.
inline constexpr qint32 kEnumerate = 598; ///< the whole text once per number of a range
inline constexpr qint32 kRenumber = 599;
inline constexpr qint32 kNumberPattern = 600; ///< a pattern in each line replaced by a running number
inline constexpr qint32 kRepeatEnteredText = 602;
inline constexpr qint32 kRepeatText = 603;

// Columns.
inline constexpr qint32 kColumnByHeading = 607;
inline constexpr qint32 kKeepAfterText = 609;
inline constexpr qint32 kKeepBeforeText = 610;
inline constexpr qint32 kKeepFromColumn = 612;
inline constexpr qint32 kKeepBeforeColumn = 613;
inline constexpr qint32 kBlocksToColumns = 615;
inline constexpr qint32 kSwapAroundDelimiter = 798;
inline constexpr qint32 kAlignOnCharacters = 799;

// Inserting.
inline constexpr qint32 kInsertEmptyLine = 619;
inline constexpr qint32 kInsertEnteredLine = 620;
inline constexpr qint32 kInsertSecondListLine = 622;
inline constexpr qint32 kInsertSecondListLineToo = 665; ///< the same command under the Remove Line submenu
inline constexpr qint32 kInsertSecondText = 623;
inline constexpr qint32 kInsertBeforeWord = 627;
inline constexpr qint32 kInsertAfterWord = 628;
inline constexpr qint32 kOverwriteAtColumn = 629;
inline constexpr qint32 kInsertAtColumn = 630;
inline constexpr qint32 kSecondListBeforeWord = 632;
inline constexpr qint32 kSecondListAfterWord = 633;
inline constexpr qint32 kSecondListAtColumn = 635;
inline constexpr qint32 kSecondListOverwriteAtColumn = 636;

// Line ends, counts and case.
inline constexpr qint32 kCrLfToLf = 640;
inline constexpr qint32 kLfToCrLf = 641;
inline constexpr qint32 kCountLines = 648;
inline constexpr qint32 kCountCharacters = 649;
inline constexpr qint32 kUpperCase = 696;
inline constexpr qint32 kLowerCase = 697;
inline constexpr qint32 kProperCase = 698;
inline constexpr qint32 kWordsToUpperCase = 723;
inline constexpr qint32 kWordsToLowerCase = 724;
inline constexpr qint32 kWordsToProperCase = 725;

// Windows and lists.
inline constexpr qint32 kCompareLists = 643;
inline constexpr qint32 kSortFromColumn = 644;
inline constexpr qint32 kTemplateGenerator = 806;
inline constexpr qint32 kFindAndReplace = 807;

// Files copied in the file manager.
inline constexpr qint32 kFilePaths = 653;
inline constexpr qint32 kFileNames = 654;
inline constexpr qint32 kShortPaths = 656;
inline constexpr qint32 kJoinFiles = 658;

// Removing lines.
inline constexpr qint32 kRemoveBlankLines = 663;
inline constexpr qint32 kRemoveDuplicates = 664;
inline constexpr qint32 kRemoveLinesWithWord = 668;
inline constexpr qint32 kRemoveLinesWithoutWord = 669;
inline constexpr qint32 kRemoveLinesInSecondList = 671;
inline constexpr qint32 kRemoveLinesNotInSecondList = 672;
inline constexpr qint32 kOneWordPerLine = 726;

// Trimming.
inline constexpr qint32 kTrimBlanks = 676;
inline constexpr qint32 kTrimLeadingBlanks = 677;
inline constexpr qint32 kTrimTrailingBlanks = 678;
inline constexpr qint32 kExpandTabs = 680;
inline constexpr qint32 kCollapseBlanks = 681;
inline constexpr qint32 kTrimBlanksAndTabs = 682;

// Source code.
inline constexpr qint32 kAlignDeclarations = 687;
inline constexpr qint32 kTraceCode = 688;
inline constexpr qint32 kAddErrorHandling = 689;
inline constexpr qint32 kDeclaredNames = 692;

} // namespace mivora::textkeys
