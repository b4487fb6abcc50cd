/*
 * Checks the drag rules without a store. dropKind picks an operation from the source style, the
 * target style and the move kind. isValidDrop refuses drops that change nothing or that enter the
 * source's own subtree. feedbackText and mergedText build the strings shown and stored, and
 * refusesDrag judges a node key alone. Records are made by hand with item, so each case sets only
 * the fields the rules read.
 */
#include "common/Session.h"
#include "organizer/dragdrop/DragRules.h"
#include "store/table/ItemTables.h"

#include <gtest/gtest.h>

using namespace mivora;
using namespace mivora::dragdrop;

namespace {

// Sets key, parent, style and caption, and always uses the Personal mode; every other field keeps
// its default.
ClipRecord item(qint32 key, qint32 parent, qint32 style, const QString& caption = {}) {
    ClipRecord r;
    r.lClipKey = key;
    r.lParentKey = parent;
    r.bMenuStyle = style;
    r.sMenuText = caption;
    r.DBMode = kModePersonal;
    return r;
}

// Text on text merges for either kind. Folder on folder depends on the kind: a Move gives
// FolderIntoFolder and a Copy gives FolderCopy. A break or disabled style on either side gives
// Invalid.
TEST(DropKindTest, StylesOfSourceAndTargetDecide) {
    struct Case {
        qint32 source, target;
        MoveKind kind;
        DropKind expected;
    };
    const Case cases[] = {
        {kStyleText, kStyleText, MoveKind::Move, DropKind::Merge},
        {kStyleText, kStyleText, MoveKind::Copy, DropKind::Merge},
        {kStyleText, kStyleFolder, MoveKind::Move, DropKind::IntoFolder},
        {kStyleText, kStyleFolder, MoveKind::Copy, DropKind::IntoFolder},
        {kStyleFolder, kStyleText, MoveKind::Move, DropKind::FolderBeside},
        {kStyleFolder, kStyleFolder, MoveKind::Move, DropKind::FolderIntoFolder},
        {kStyleFolder, kStyleFolder, MoveKind::Copy, DropKind::FolderCopy},
        {kStyleBarBreak, kStyleFolder, MoveKind::Move, DropKind::Invalid},
        {kStyleText, kStyleDisabled, MoveKind::Move, DropKind::Invalid},
        {kStyleFolder, kStyleColumnBreak, MoveKind::Copy, DropKind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " on " << c.target << " kind " << int(c.kind));
        EXPECT_EQ(dropKind(c.source, c.target, c.kind), c.expected);
    }
}

TEST(DropValidityTest, RefusesTheSamePlaceAndTheSourcesOwnSubtree) {
    // Folder 2001 holds text 2002 and folder 2003; folder 2004 sits beside it; all below root 5.
    const ClipRecord folder = item(2001, 5, kStyleFolder);
    const ClipRecord text = item(2002, 2001, kStyleText);
    const ClipRecord child = item(2003, 2001, kStyleFolder);
    const ClipRecord other = item(2004, 5, kStyleFolder);
    const ClipRecord otherText = item(2005, 2004, kStyleText);
    // within tells isValidDrop whether the target lies inside the source's subtree. It knows only
    // folder 2001's two children, matching the layout above.
    auto within = [&](const ClipRecord& s, const ClipRecord& t) {
        return s.lClipKey == 2001 && (t.lClipKey == 2002 || t.lClipKey == 2003);
    };
    struct Case {
        const char* what;
        // The cases hold references to the records above, which outlive the array.
        const ClipRecord& source;
        const ClipRecord& target;
        DropKind kind;
        bool valid;
    };
    const Case cases[] = {
        {"text into the folder it is in", text, folder, DropKind::IntoFolder, false},
        {"text into another folder", text, other, DropKind::IntoFolder, true},
        {"folder into its own child", folder, child, DropKind::FolderIntoFolder, false},
        {"folder beside a text of its own", folder, text, DropKind::FolderBeside, false},
        {"folder beside a text of its own folder", child, text, DropKind::FolderBeside, false},
        {"folder beside a text elsewhere", child, otherText, DropKind::FolderBeside, true},
        {"folder copied beside itself", child, folder, DropKind::FolderCopy, true},
        {"folder copied elsewhere", child, other, DropKind::FolderCopy, true},
        {"merge into another text", text, otherText, DropKind::Merge, true},
        {"invalid kind", text, other, DropKind::Invalid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Node keys are written as "S2" followed by the key, the form refusesDrag accepts, for
        // example "S22002".
        EXPECT_EQ(isValidDrop(c.kind, c.source, c.target, QString("S2%1").arg(c.source.lClipKey),
                              QString("S2%1").arg(c.target.lClipKey), within),
                  c.valid);
    }
    // Equal node keys mean the same node, so a merge of a text with itself is refused.
    EXPECT_FALSE(isValidDrop(DropKind::Merge, text, text, "S22002", "S22002", within)) << "onto itself";
}

TEST(DropFeedbackTest, NamesTheOperationAndBothItems) {
    const ClipRecord text = item(2002, 2001, kStyleText, "Note");
    const ClipRecord other = item(2005, 2004, kStyleText, "Letter");
    const ClipRecord folder = item(2004, 5, kStyleFolder, "Archive");
    // Merge and IntoFolder ignore the last argument. FolderBeside names that argument ("Outer") as
    // the folder, not the text it was dropped on.
    EXPECT_EQ(feedbackText(DropKind::Merge, text, other, "Archive"), "[Merge] Note [with] Letter");
    EXPECT_EQ(feedbackText(DropKind::IntoFolder, text, folder, "x"), "[Move] Note [under folder] Archive");
    EXPECT_EQ(feedbackText(DropKind::FolderIntoFolder, folder, folder, "x"),
              "[Move Folder] Archive [under folder] Archive");
    EXPECT_EQ(feedbackText(DropKind::FolderBeside, folder, other, "Outer"),
              "[Move Folder] Archive [under folder] Outer");
}

// The expected text is the old text, a blank line, 80 dashes, the date and time, the path followed
// by "\" and the caption, and then the source body. The stamp is built with the same system locale
// and short formats, so the check holds under any locale.
TEST(MergedTextTest, AppendsRuleDateOriginAndTheSourceText) {
    ClipRecord source = item(2002, 2001, kStyleText, "Note");
    source.fullyQualifiedName = ItemPath("Work", "Note");
    source.mUserText = "second\r\nline";
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5));
    const QLocale locale = QLocale::system();
    const QString stamp = locale.toString(when.date(), QLocale::ShortFormat) + " " +
                          locale.toString(when.time(), QLocale::ShortFormat);
    EXPECT_EQ(mergedText("first", source, when), "first\r\n\r\n" + QString(80, '-') + "\r\n" + stamp +
                                                     "\r\nWork > Note\\Note\r\nsecond\r\nline");
}

// The refused keys include an empty one and one without the "S" form. The accepted ones include a
// key with a minus sign.
TEST(DragStartTest, OnlyItemsOfTheDatabasesCanBeDragged) {
    for (const char* key : {"S12", "S13", "S25", "S26", "S232", "S131", "S010", "", "FAKE1"})
        EXPECT_TRUE(refusesDrag(key)) << key;
    for (const char* key : {"S11000", "S21005", "S1-30990"})
        EXPECT_FALSE(refusesDrag(key)) << key;
}

} // namespace
