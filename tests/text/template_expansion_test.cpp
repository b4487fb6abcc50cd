#include "TestSupport.h"
#include "common/ErrorLog.h"
#include "text/TemplateExpansion.h"

using namespace mivora;

namespace {

QString S(const char* s) {
    return QString::fromLatin1(s);
}

TEST(ExpandTemplate, OneCopyPerNonEmptyRow) {
    const struct {
        const char* name;
        const char* templ;
        const char* clipboard;
        const char* expected;
    } cases[] = {
        {"two rows, row numbers from 0", "## %1=%2", "a,b\r\nc,d", "0 a=b\r\n1 c=d\r\n"},
        {"empty rows give no copy and no number", "##:%1", "aa\r\n\r\nbb\r\n", "0:aa\r\n1:bb\r\n"},
        {"a one-character first row is the delimiter, not data", "%1", "a\r\nbac", "b\r\n"},
        {"a tab anywhere delimits every row", "%1|%2", "a,b\tc\r\nd\te", "a,b|c\r\nd|e\r\n"},
        {"a one-character first line sets the delimiter", "%2-%1", " ; \r\na;b\r\nc;d", "b-a\r\nd-c\r\n"},
        {"the delimiter line wins over the tab", "%1", ";\r\na\tb;c", "a\tb\r\n"},
        {"a delimiter line alone gives nothing", "%1", "|", ""},
        {"the empty clipboard gives nothing", "%1", "", ""},
        {"a missing placeholder trims the copy", "  <%1,%2>  ", "a,b,c", "<a,b>\r\n"},
        {"all placeholders present keep the blanks", "  <%1>  ", "ab", "  <ab>  \r\n"},
        {"field 10 before field 1", "%10/%1", "1,2,3,4,5,6,7,8,9,ten", "ten/1\r\n"},
        {"a field holding %1 put in for %2 is replaced again", "[%2]", "one,x%1y", "[xoney]\r\n"},
        {"placeholders beyond the fields stay", "%1 %3", "a,b", "a %3\r\n"},
        {"a bare LF does not end a row", "<%1>", "a\nb,c", "<a\nb>\r\n"},
        {"## inside a field is not numbered", "%1 ##", "x##", "x## 0\r\n"},
        {"a trailing delimiter adds no field", "%1%2", "a,", "a%2\r\n"},
    };
    TextBuffer output(1000);
    TextBuffer replace(1000);
    for (const auto& c : cases)
        EXPECT_EQ(ExpandTemplate(S(c.templ), S(c.clipboard), output, replace), S(c.expected)) << c.name;
}

TEST(ExpandTemplate, AResultBeyondTheWorkBufferFails) {
    TextBuffer replace(1000);
    TextBuffer exact(8); // "a-1\r\nb-2\r\n" without the last two characters would fit, the whole does not
    EXPECT_THROW(ExpandTemplate(S("%1-%2"), S("a,1\r\nb,2"), exact, replace), Failure);
    TextBuffer enough(10);
    EXPECT_EQ(ExpandTemplate(S("%1-%2"), S("a,1\r\nb,2"), enough, replace), S("a-1\r\nb-2\r\n"));

    // Without a MEMORYALLOCATION setting every template fails, even one with a single short row.
    WorkBuffers none(WorkBuffers::textCapacityFor(0));
    EXPECT_THROW(ExpandTemplate(S("%1"), S("ab"), none), Failure);
    WorkBuffers installed(WorkBuffers::textCapacityFor(20000000));
    EXPECT_EQ(ExpandTemplate(S("%1"), S("ab"), installed), S("ab\r\n"));
}

// One row whose replace does not fit would leave a wrong copy among right ones: the whole template fails.
TEST(ExpandTemplate, AReplaceBeyondItsBufferFailsTheWholeResult) {
    test::TempProfile profile;
    TextBuffer output(1000);
    TextBuffer replace(5);
    EXPECT_EQ(ExpandTemplate(S("<%1>"), S("abc"), output, replace), S("<abc>\r\n"));
    EXPECT_THROW(ExpandTemplate(S("<%1>"), S("abc\r\nabcd"), output, replace), Failure);
    EXPECT_TRUE(profile.logText().contains(S("Library.ReplaceWildCard")));
    EXPECT_EQ(output.storage(), 0) << "the part written before the failure is still held";
}

} // namespace
