#include "search/CaseBlindTerm.h"

#include <QRandomGenerator>
#include <QStringMatcher>
#include <gtest/gtest.h>

using mivora::search::CaseBlindTerm;

namespace {

bool matcherFinds(const QString& term, const QString& text) {
    return QStringMatcher(term, Qt::CaseInsensitive).indexIn(text) >= 0;
}

TEST(CaseBlindTerm, FindsWhatTheCaseBlindMatcherFinds) {
    const struct {
        const char16_t* term;
        const char16_t* text;
        bool found;
    } cases[] = {
        {u"invoice", u"The INVOICE form", true},
        {u"Invoice", u"invoic", false},
        {u"form", u"FORM", true},                   // the whole text
        {u"form", u"xxfOrm", true},                 // at the very end
        {u"vv", u"aVvVb", true},                    // overlapping places
        {u"key", u"\u212Aey", true},                // a Kelvin sign is a "k"
        {u"sign", u"\u017Fign", true},              // so is a long s an "s"
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9", true}, // nothing to scan for but the matcher's
        {u"stra\u00DFe", u"STRASSE", false},        // no full folding, as the matcher
        {u"a\U0001F600b", u"A\U0001F600B", true},   // beyond the basic plane
        {u"x", u"", false},
    };
    for (const auto& c : cases) {
        const QString term = QString::fromUtf16(c.term);
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(term.toStdString() + " in " + text.toStdString());
        EXPECT_EQ(matcherFinds(term, text), c.found) << "the table itself is wrong";
        EXPECT_EQ(CaseBlindTerm(term).foundIn(text), c.found);
    }
}

// Texts and terms drawn from letters that fold in awkward ways, compared with the matcher.
TEST(CaseBlindTerm, AgreesWithTheMatcherOnRandomTexts) {
    const QString alphabet = QString::fromUtf16(u"aAkKsS\u212A\u017F\u0130\u0131iI\u00DF\u00E9\u00C9 .1v");
    QRandomGenerator random(20261213);
    const auto draw = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet.at(random.bounded(alphabet.size()));
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString term = draw(1 + random.bounded(3));
        const QString text = draw(random.bounded(12));
        ASSERT_EQ(CaseBlindTerm(term).foundIn(text), matcherFinds(term, text))
            << term.toStdString() << " in " << text.toStdString();
    }
}

} // namespace
