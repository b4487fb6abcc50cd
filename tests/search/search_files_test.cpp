/*
 * Tests SearchFiles, which keeps saved folder filters and recent search texts as files in the data
 * folder of a temporary profile. The tests write and read filters in slots named by a suffix, and
 * read hand-written filter files with differing line ends and quoting. They also save recent
 * searches by repeated calls, reloading the list after each save.
 */
#include "TestSupport.h"
#include "search/SearchFiles.h"

#include <QFile>

using namespace mivora;

namespace {

class SearchFilesTest : public testing::Test {
protected:
    QByteArray read(const QString& path) {
        QFile file(path);
        // A missing or unreadable file reads as empty, so the test's comparison fails instead of
        // the helper.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    test::TempProfile profile;
    SearchFiles files{profile.dataFolder()};
};

TEST_F(SearchFilesTest, FilterRecordsComeBackAsWrittenWhateverTheirNames) {
    // The records contain quotes, commas, an empty name and non-ASCII letters, and each must come
    // back unchanged.
    const std::vector<FilterRecord> records = {
        {"S21005", "2", "Customer accounts"},
        {"S1-30990", "1", "the \"big\" ones"},
        {"S0704", "0", "a, b and \"\""},
        {"S21006", "2", ""},
        {"S21007", "2", "Grüße"},
    };
    ASSERT_TRUE(files.saveexistingrestrictions("3_", records));
    // The suffix "3_" becomes part of the file name, search_restrictions3_.txt.
    EXPECT_TRUE(QFile::exists(profile.dataFolder() + "/search_restrictions3_.txt"));
    EXPECT_EQ(files.loadrestrictions("3_"), records);
}

TEST_F(SearchFilesTest, FilterFilesReadWithEitherLineEndAndMissingOnesReadAsNone) {
    // With no file at all, loading gives no value, not an empty list.
    EXPECT_FALSE(files.loadrestrictions("").has_value());
    const std::vector<FilterRecord> expected = {{"S21005", "2", "Default"}, {"S11002", "1", "Default"}};
    for (const QByteArray& content :
         {QByteArray("\"S21005\",\"2\",\"Default\"\r\n\"S11002\",\"1\",\"Default\"\r\n"),
          QByteArray("\"S21005\",\"2\",\"Default\"\n\"S11002\",\"1\",\"Default\""),
          QByteArray("S21005,2,Default\nS11002, 1 ,Default\n")}) {
        write(files.filterPath(""), content);
        EXPECT_EQ(files.loadrestrictions(""), expected) << content.toStdString();
    }
}

TEST_F(SearchFilesTest, RecentSearchesKeepEachTextOnceOnOneLine) {
    QStringList known;
    for (const QString& text : {QString("invoice form"), QString("invoice form"), QString("   "),
                                QString("two\r\nlines"), QString("third\nline")}) {
        ASSERT_TRUE(files.saveexistingsearch(text, known));
        // Each save gets the list as just reloaded from the file, so duplicates are judged against
        // what was stored.
        known = files.loadresentsearches();
    }
    // The repeated text is kept once and the blank-only text is dropped. Line breaks of either
    // kind become one blank.
    EXPECT_EQ(known, (QStringList{"invoice form", "two lines", "third line"}));
    EXPECT_EQ(read(files.recentSearchesPath()), "invoice form\ntwo lines\nthird line\n");
}

} // namespace
