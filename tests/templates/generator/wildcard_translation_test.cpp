#include "TestSupport.h"
#include "templates/generator/WildcardTranslation.h"

using namespace mivora::templates;

namespace {

// The values of a field line: class PTO with three fields, field "ikey" number 0, file 1, block line 7.
WildcardValues fieldValues(FieldType type = FieldType::Integer) {
    WildcardValues v;
    v.className = QStringLiteral("PTO");
    v.fieldName = QStringLiteral("ikey");
    v.type = type;
    v.fieldNumber = QStringLiteral("0");
    v.classNumber = QStringLiteral("1");
    v.blockNumber = QStringLiteral("7");
    v.fieldCount = 3;
    return v;
}

TEST(TranslateAllWildcards, ReplacesEveryWildcardAndLeavesTheDirectives) {
    const struct {
        const char* line;
        FieldType type;
        const char* expected;
    } cases[] = {
        {"**|%%|##", FieldType::Integer, "1|7|0"},
        {"%f %n", FieldType::Integer, "PTO PTO"},
        {"%1 %c", FieldType::Integer, "ikey ikey"},
        {"a(%m)", FieldType::Integer, "a(3)"},
        {"Private mvar%d", FieldType::Integer, "Private mvarikey as Integer"},
        {"Private mvar%d", FieldType::String, "Private mvarikey as String"},
        {"Private mvar%d", FieldType::Date, "Private mvarikey as Date"},
        {"As %t", FieldType::Integer, "As Integer"},
        {"As %t", FieldType::String, "As  String"}, // the String text brings its own blank
        {"As %t", FieldType::Date, "As Date"},
        {"= %y", FieldType::Integer, "= 0"},
        {"= %y", FieldType::String, "= \"\""},
        {"= %y", FieldType::Date, "= now"},
        {"%u %v %s %b", FieldType::Integer, "%u %v %s %b"},
        {"%F %D %N", FieldType::Integer, "%F %D %N"}, // wildcards are lower case only
        {"%1%1%1", FieldType::Integer, "ikeyikeyikey"},
        {"", FieldType::Integer, ""},
        // "%%" goes before "%f": the "f" left over is plain text.
        {"%%f", FieldType::Integer, "7f"},
    };
    for (const auto& c : cases) {
        bool settled = false;
        EXPECT_EQ(TranslateAllWildcards(QString::fromUtf8(c.line), fieldValues(c.type), &settled),
                  QString::fromUtf8(c.expected))
            << c.line;
        EXPECT_TRUE(settled) << c.line;
    }
}

TEST(TranslateAllWildcards, EmptyNumbersAndNamesMakeTheirWildcardsVanish) {
    WildcardValues plain;
    plain.className = QStringLiteral("PTO");
    plain.classNumber = QStringLiteral("2");
    EXPECT_EQ(TranslateAllWildcards(QStringLiteral("x%1##%%y %t %y %m **"), plain),
              QStringLiteral("xy  String \"\" 0 2"));
}

// A value holding a wildcard would keep the line changing for ever; the passes stop and say so, while a
// value that leads to another wildcard only a few times still settles.
TEST(TranslateAllWildcards, PassesAreBoundedAndTheOverrunIsTold) {
    const struct {
        const char* className;
        const char* fieldName;
        const char* line;
        bool settled;
        const char* expected;
    } cases[] = {
        {"PTO", "%1x", "%1", false, nullptr},
        {"%f", "a", "cls%f", false, "cls%f"},
        {"%n", "a", "%n", false, "%n"},
        {"%m", "a", "%n", true, "0"},       // one pass: %n gives %m, which the same pass replaces
        {"PTO", "%n", "%c", true, "PTO"},   // the field name leads to the class name
        {"##", "%n", "%1", true, ""},       // and back to a number, in a second pass
        {"100%", "%", "%1f", true, "100%"}, // "%" + "f" meet only after the field name went in
    };
    for (const auto& c : cases) {
        WildcardValues v;
        v.className = QString::fromUtf8(c.className);
        v.fieldName = QString::fromUtf8(c.fieldName);
        bool settled = !c.settled;
        const QString result = TranslateAllWildcards(QString::fromUtf8(c.line), v, &settled);
        EXPECT_EQ(settled, c.settled) << c.line << " with " << c.fieldName;
        if (c.expected) {
            EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.line;
        }
    }
}

} // namespace
