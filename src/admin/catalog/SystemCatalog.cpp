/*
 * Holds the fixed menu tree that seedSystemDatabase writes into a new System database, plus two
 * stored queries. The tree has twelve folders under the Text Manipulation root, each with one
 * greyed header and its commands. Small constexpr helpers fill in the fields that every entry of a
 * kind shares, so each table row gives only its key, parent, position, caption and help. Both
 * tables are constexpr arrays, and systemCatalog and storedQueries return read-only spans over
 * them that stay valid for the whole run. Keys are fixed numbers: folder keys are what the folder
 * hot keys pop up, so renumbering is not a local change.
 */
#include "admin/catalog/SystemCatalog.h"

#include <array>

namespace mivora::admin {
namespace {

// A top-level folder, always parented to kTextManipulationRootKey at level 1; `position` orders
// the twelve folders, 1 to 12 in the table below.
constexpr CatalogItem folder(int key, int position, const char* caption, const char* help) {
    return {key, kTextManipulationRootKey, kStyleFolder, 1, position, kCategorySystemItem, caption, help};
}

// The header is the first, greyed entry of a folder's menu. The program appends the folder's hot key to the
// captions of the folder and header keys it knows, so captions carry no key text themselves.
constexpr CatalogItem header(int key, int folderKey, const char* caption) {
    // Sort position 0 puts the header ahead of its folder's commands, which start at 1, and level
    // 2 places it one below the folder. With a null help it gets no help row when seeded. Every
    // header key in the table is its folder key plus one, e.g. kTrim 673 has header 674.
    return {key, folderKey, kStyleDisabled, 2, 0, kCategorySystemItem, caption, nullptr};
}

// A command inside a folder, at level 2 like the header. `sortPosition` alone sets its place in
// the folder, whatever its key: in Trim and Spacing, Collapse Spaces (681) comes fifth, after Trim
// Blanks and Tabs (682).
constexpr CatalogItem command(int key, int folderKey, int sortPosition, const char* caption,
                              const char* help) {
    return {key, folderKey, kStyleText, 2, sortPosition, kCategorySystemItem, caption, help};
}

// Search filters, not commands: Find runs the stored query that the caption names when such an entry is the
// last one ticked. Their keys are ones the dispatch neither reads the clipboard for nor runs a command on,
// so choosing one from the menu changes nothing.
constexpr CatalogItem storedQuerySearch(int key, int folderKey, int sortPosition, const char* caption,
                                        const char* help) {
    // Differs from command only in the category, kCategoryStoredQuery. Both such entries sit at
    // the end of Miscellaneous, at sort positions 10 and 11.
    return {key, folderKey, kStyleText, 2, sortPosition, kCategoryStoredQuery, caption, help};
}

// Folder keys are the ones the folder hot keys pop up; 693 has no second key of its own, so its header takes
// the free key 694.
constexpr int kCase = 693;
// Each folder key is also the parent key of that folder's header and commands: kTrim 673 parents
// header 674 and commands 676 to 682 and 799.
constexpr int kTrim = 673;
// Remove Lines: header 661 and commands 663 to 672, in key order and menu order alike.
constexpr int kRemove = 660;
// Parentage comes from the folderKey argument, not from how close a key is: Append to Lines holds
// 582 to 588, 665 and 721 under 719.
constexpr int kAppend = 719;
// Insert Lines: header 617 and four commands, 619 to 623.
constexpr int kInsertLines = 616;
// Insert at Word or Column lists 630 before 629 by sort position, and 632 and 633 before both.
constexpr int kWords = 624;
// Columns holds eleven commands, more than any other folder, with keys spread from 607 to 805.
constexpr int kColumns = 604;
// Lists: header 590, commands 592 to 594 and 726.
constexpr int kComma = 589;
// The sort positions list 600, 599 and 598 first, so in this folder key order and menu order run
// opposite.
constexpr int kNumbering = 595;
// Copied Files: header 651, commands 653 to 658.
constexpr int kFiles = 650;
// Besides 687 to 692, Source Code holds 806, the Template Code Generator, at sort position 5.
constexpr int kSource = 683;
// Miscellaneous also parents the two stored-query search entries, 703 and 704.
constexpr int kMisc = 637;

// std::to_array deduces the length, so adding or removing a line changes the counts
// seedSystemDatabase reports with no other edit; the table now holds 102 entries. Folders come
// first, then each header followed by its commands, and seedSystemDatabase inserts them in this
// order, so every folder row is written before its children. No key appears twice.
constexpr auto kCatalog = std::to_array<CatalogItem>({
    folder(kCase, 1, "Change Case", "Upper, lower or proper case for the whole text or for chosen words."),
    folder(kTrim, 2, "Trim and Spacing", "Remove, collapse, expand and align the blanks and tabs of lines."),
    folder(kRemove, 3, "Remove Lines", "Drop blank, repeated or chosen lines from the text."),
    folder(kAppend, 4, "Append to Lines", "Add text at the start or end of every line."),
    folder(kInsertLines, 5, "Insert Lines", "Insert new lines after every n-th line."),
    folder(kWords, 6, "Insert at Word or Column",
           "Insert or overwrite text at a word or a column of each line."),
    folder(kColumns, 7, "Columns", "Cut lines to columns and work on cells copied from a spreadsheet."),
    folder(kComma, 8, "Lists",
           "Turn lines into comma-separated lists and back, or text into a list of words."),
    folder(kNumbering, 9, "Numbering and Repeat", "Number lines and repeat text over a range of numbers."),
    folder(kFiles, 10, "Copied Files", "Work with files copied in the file manager."),
    folder(kSource, 11, "Source Code", "Tools for Basic source text and the template code generator."),
    folder(kMisc, 12, "Miscellaneous",
           "Find and replace, sorting, list compare, line ends, counts and more."),

    header(694, kCase, "Change Case"),
    command(696, kCase, 1, "UPPER CASE", "Converts the whole clipboard text to upper case."),
    command(697, kCase, 2, "lower case", "Converts the whole clipboard text to lower case."),
    command(698, kCase, 3, "Proper Case",
            "Converts the text to lower case and then capitalises the first letter of every word."),
    command(723, kCase, 4, "Listed Words to UPPER CASE",
            "Asks for a comma-separated list of words and turns every occurrence of them, even inside "
            "longer words, to upper case."),
    command(724, kCase, 5, "Listed Words to lower case",
            "Asks for a comma-separated list of words and turns every occurrence of them, even inside "
            "longer words, to lower case."),
    command(725, kCase, 6, "Listed Words to Proper Case",
            "Asks for a comma-separated list of words and gives every occurrence of them, even inside "
            "longer words, a capital first letter."),

    header(674, kTrim, "Trim and Spacing"),
    command(676, kTrim, 1, "Trim Both Ends", "Removes blanks at the start and at the end of every line."),
    command(677, kTrim, 2, "Trim Start", "Removes the blanks at the start of every line."),
    command(678, kTrim, 3, "Trim End", "Removes the blanks at the end of every line."),
    command(682, kTrim, 4, "Trim Blanks and Tabs",
            "Removes blanks and tabs at the start and at the end of every line."),
    command(681, kTrim, 5, "Collapse Spaces",
            "Replaces every run of blanks and tabs with a single blank, in every line."),
    command(
        680, kTrim, 6, "Tabs to Spaces",
        "Asks for the tab width (8 by default) and replaces every tab with blanks up to the next tab stop."),
    command(
        799, kTrim, 7, "Align on Character",
        "Asks for the character or characters to align on ([ by default) and pads lines with blanks so that "
        "their first occurrence stands in one column."),

    header(661, kRemove, "Remove Lines"),
    command(663, kRemove, 1, "Remove Blank Lines", "Removes every line that is empty or holds only blanks."),
    command(664, kRemove, 2, "Remove Duplicate Lines",
            "Keeps the first of every repeated line (trimmed, case-sensitive), drops blank lines and writes "
            "what was removed to Dupe Report.txt in your documents folder."),
    command(668, kRemove, 3, "Remove Lines With Word",
            "Asks for a word and removes every line that contains it, or with Exact Match every line equal "
            "to it."),
    command(669, kRemove, 4, "Keep Only Lines With Word",
            "Asks for a word and removes every line that does not contain it, or with Exact Match every "
            "line not equal to it."),
    command(671, kRemove, 5, "Remove Lines Found in List",
            "Asks you to copy a second list to the clipboard and removes every line that matches one of its "
            "lines."),
    command(672, kRemove, 6, "Keep Only Lines Found in List",
            "Asks you to copy a second list to the clipboard and removes every line that matches none of "
            "its lines."),

    header(720, kAppend, "Append to Lines"),
    command(
        582, kAppend, 1, "Add Text Before Each Line",
        "Asks for a text and puts it in front of every non-blank line, optionally with a running number in "
        "place of a pattern; blank lines are dropped."),
    command(583, kAppend, 2, "Add Text After Each Line",
            "Asks for a text and adds it to the end of every non-blank line, optionally with a running "
            "number in place of a pattern; blank lines are dropped."),
    command(
        585, kAppend, 3, "Make Lines Start With",
        "Asks for a start text and completes every non-blank line so that it begins with it, reusing what "
        "the line already has of it; blank lines are dropped."),
    command(
        721, kAppend, 4, "Make Lines End With",
        "Asks for an end text and completes every non-blank line so that it ends with it, reusing what the "
        "line already has of it; blank lines are dropped."),
    command(587, kAppend, 5, "Prefix Lines From Second List",
            "Asks you to copy a second list to the clipboard and puts its lines, one each, in front of the "
            "lines of the first text."),
    command(588, kAppend, 6, "Suffix Lines From Second List",
            "Asks you to copy a second list to the clipboard and adds its lines, one each, to the end of "
            "the lines of the first text."),
    command(665, kAppend, 7, "Interleave With Second List",
            "Asks how many lines to skip and for a second list on the clipboard, then puts the next line of "
            "that list on a new line after every n-th line."),

    header(617, kInsertLines, "Insert Lines"),
    command(619, kInsertLines, 1, "Blank Line Every N Lines",
            "Asks for a number n and inserts an empty line after every n-th line."),
    command(620, kInsertLines, 2, "Text Line Every N Lines",
            "Asks for a number n and a text and inserts that text as a new line after every n-th line."),
    command(622, kInsertLines, 3, "List Line Every N Lines",
            "Asks for a number n and a second list on the clipboard and inserts the next line of that list "
            "after every n-th line, optionally starting the list over when it runs out."),
    command(623, kInsertLines, 4, "Second Text Every N Lines",
            "Asks for a number n and a second text on the clipboard and inserts that whole text after every "
            "n-th line."),

    header(625, kWords, "Insert at Word or Column"),
    command(627, kWords, 1, "Insert Text Before Word",
            "Asks for a word and a text and inserts the text just before the first occurrence of the word "
            "in each line."),
    command(628, kWords, 2, "Insert Text After Word",
            "Asks for a word and a text and inserts the text just after the first occurrence of the word in "
            "each line."),
    command(
        632, kWords, 3, "Insert List Line Before Word",
        "Asks for a word and a second list on the clipboard and inserts the next line of that list before "
        "the word in every line that contains it."),
    command(633, kWords, 4, "Insert List Line After Word",
            "Asks for a word and a second list on the clipboard and inserts the next line of that list "
            "after the word in every line that contains it."),
    command(630, kWords, 5, "Insert Text at Column",
            "Asks for a column and a text and inserts the text at that column in each line longer than it."),
    command(
        629, kWords, 6, "Overwrite Text at Column",
        "Asks for a column and a text and writes the text over every line from that column on, keeping the "
        "line length."),
    command(635, kWords, 7, "Insert List Line at Column",
            "Asks for a column and a second list on the clipboard and inserts the next line of that list at "
            "that column in every line longer than it."),
    command(636, kWords, 8, "Overwrite List Line at Column",
            "Asks for a column and a second list on the clipboard and writes the next line of that list "
            "over every line from that column on."),

    header(605, kColumns, "Columns"),
    command(
        609, kColumns, 1, "Keep After Text",
        "Asks for a start text, with optional column limits, and keeps only what follows it in every line "
        "where it is found."),
    command(
        610, kColumns, 2, "Keep Before Text",
        "Asks for an end text, with optional column limits, and keeps only what precedes it in every line "
        "where it is found."),
    command(612, kColumns, 3, "Keep From Column",
            "Asks for a column and keeps every line from that column on."),
    command(613, kColumns, 4, "Keep Up to Column",
            "Asks for a column and keeps the part of every line that comes before that column."),
    command(
        607, kColumns, 5, "Cut to Named Column",
        "Asks for a heading found in the first line and cuts every line to the columns under that heading."),
    command(
        798, kColumns, 6, "Swap Around Delimiter",
        "Asks for a delimiter and swaps the parts before and after its first occurrence in every line, so "
        "Smith, John becomes John, Smith."),
    command(615, kColumns, 7, "Blocks to Side-by-Side Columns",
            "Turns blocks of lines separated by blank lines into columns standing side by side, three "
            "blanks apart."),
    command(802, kColumns, 8, "Join Sheet Cells With Blanks",
            "For a cell range copied from a spreadsheet, joins the cells of each row with single blanks, "
            "one row per line."),
    command(805, kColumns, 9, "Match Second Column to First",
            "For two columns copied from a spreadsheet, replaces each second cell with the first cell of "
            "the first column that contains it and returns that column."),
    command(801, kColumns, 10, "Find Items for Sheet Rows",
            "For rows copied from a spreadsheet, puts the folder path and caption of the first stored item "
            "whose path or text holds all the row cells in front of each row."),
    command(803, kColumns, 11, "List Folder Items for Sheet Rows",
            "For rows copied from a spreadsheet, finds the stored item matching each row and lists every "
            "item of its folder with path, caption and text."),

    header(590, kComma, "Lists"),
    command(592, kComma, 1, "Lines to Comma List",
            "Joins the lines into one comma-separated list, each item trimmed and quotes removed."),
    command(
        593, kComma, 2, "Lines to Quoted Comma List",
        "Joins the lines into one comma-separated list with every item in single quotes, as an SQL IN list "
        "needs."),
    command(594, kComma, 3, "Comma List to Lines", "Splits the text at every comma, one item per line."),
    command(726, kComma, 4, "Words to Lines",
            "Splits the text at blanks and puts every word on a line of its own."),

    header(596, kNumbering, "Numbering and Repeat"),
    command(600, kNumbering, 1, "Number Lines by Pattern",
            "Asks for a pattern and the start, step and padding and replaces the pattern in each line with "
            "a running number."),
    command(
        599, kNumbering, 2, "Renumber Lines",
        "Asks for the first number now in the lines and the new start and step and replaces the old running "
        "numbers with new ones."),
    command(598, kNumbering, 3, "Repeat Text for Number Range",
            "Asks for a pattern (## by default) and a range and repeats the whole text once per number, the "
            "number in place of the pattern."),
    command(
        603, kNumbering, 4, "Repeat Clipboard x Times",
        "Asks for a count and replaces the text with that many copies of itself, joined without separator."),
    command(602, kNumbering, 5, "Repeat a Text x Times",
            "Asks for a text and a count and replaces the clipboard text with that text repeated that many "
            "times."),

    header(651, kFiles, "Copied Files"),
    command(653, kFiles, 1, "Paths of Copied Files",
            "Puts the full paths of the files copied in the file manager on the clipboard, one per line."),
    command(
        654, kFiles, 2, "Names of Copied Files",
        "Puts the names, without folders, of the files copied in the file manager on the clipboard, one per "
        "line."),
    command(
        656, kFiles, 3, "Full Paths of Listed Files",
        "Replaces every line that names an existing file with its full canonical path; other lines stay as "
        "they are."),
    command(
        658, kFiles, 4, "Join Copied Files",
        "Asks for an output file and writes the files copied in the file manager into it one after another, "
        "optionally each preceded by its name."),

    header(684, kSource, "Source Code"),
    command(687, kSource, 1, "Align Declarations on As",
            "Lines up the As of the declaration lines in one column, one to the right of the rightmost."),
    command(692, kSource, 2, "Declarations to Names",
            "Replaces every Dim, Private, Public or Const declaration line with the name it declares; other "
            "lines become empty."),
    command(688, kSource, 3, "Add Debug Trace Code",
            "Replaces a Basic source text with trace code that logs the call and parameter values of each "
            "procedure declared in it."),
    command(689, kSource, 4, "Add Error Handling...",
            "Opens a window to pick procedures of a Basic source text and insert header and footer text "
            "into each; Start puts the result on the clipboard."),
    command(
        806, kSource, 5, "Template Code Generator...",
        "Opens the Template Processor, which expands a template once per record definition and writes the "
        "results to files in the CodeGenerator folder."),

    header(638, kMisc, "Miscellaneous"),
    command(807, kMisc, 1, "Find and Replace...",
            "Opens the Replace window to replace a text or a control character such as tab or line break "
            "throughout the clipboard text."),
    command(644, kMisc, 2, "Sort Lines",
            "Asks for a starting column and sorts the lines by their text from that column on."),
    command(643, kMisc, 3, "Compare Lists...",
            "Opens Compare Columns, where you add up to ten lists from the clipboard and get a report of "
            "the items they share and the ones each lacks."),
    command(640, kMisc, 4, "Line Ends to LF",
            "Converts Windows line ends (CR LF) to line feeds and turns every other carriage return into a "
            "blank."),
    command(641, kMisc, 5, "Line Ends to CR LF",
            "Converts line feeds to Windows line ends (CR LF) and removes blanks at both ends of the text."),
    command(648, kMisc, 6, "Count Lines", "Replaces the clipboard text with its number of lines."),
    command(649, kMisc, 7, "Count Characters",
            "Replaces the clipboard text with its number of characters, counting two for every line break."),
    command(715, kMisc, 8, "Clear Clipboard", "Empties the clipboard."),
    command(714, kMisc, 9, "Organizer...",
            "Opens the Organizer to arrange, edit, rename and delete the stored items."),
    storedQuerySearch(
        703, kMisc, 10, "Find Rows With No Data (null)",
        "A search filter, not a command: tick it in the Find window and press OK to list the items that "
        "have no text at all."),
    storedQuerySearch(
        704, kMisc, 11, "Find Rows With only a Space",
        "A search filter, not a command: tick it in the Find window and press OK to list the items whose "
        "text is a single blank."),
});

// Plain SQL only: the same text runs on SQLite and PostgreSQL. Only live text items count: folders and
// headers never have a body, and break entries are given a blank one when they are stored.
constexpr auto kStoredQueries = std::to_array<StoredQuery>({
    {1, "select ClipboardItems.lclipkey as lClipKey from ClipboardItems"
        " where ClipboardItems.itemDeleted is null and ClipboardItems.bmenustyle = 0"
        " and not exists (select ClipboardMemo.lmemokey from ClipboardMemo"
        " where ClipboardMemo.lmemokey = ClipboardItems.lclipkey and ClipboardMemo.musertext is not null)"},
    // Only the current body counts: older versions of a text that has since been filled in do not.
    {2, "select distinct ClipboardItems.lclipkey as lClipKey from ClipboardItems, ClipboardMemo"
        " where ClipboardItems.itemDeleted is null and ClipboardItems.bmenustyle = 0"
        " and ClipboardMemo.lmemokey = ClipboardItems.lclipkey"
        " and ClipboardMemo.versionnumber = ClipboardItems.versionnumber and ClipboardMemo.musertext = ' '"},
});

} // namespace

// seedSystemDatabase walks this span once to insert the rows and reads its size again for the
// report.
std::span<const CatalogItem> systemCatalog() {
    return kCatalog;
}

// Ids 1 and 2 go into SQLText.lSQLID. The first lists live items with bmenustyle 0 that have no
// memo row with non-null text. The second lists live items whose memo for the current version
// number is a single blank, with distinct dropping repeated keys from the join. Both return the
// key under the alias lClipKey.
std::span<const StoredQuery> storedQueries() {
    return kStoredQueries;
}

} // namespace mivora::admin
