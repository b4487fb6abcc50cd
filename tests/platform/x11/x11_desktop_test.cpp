/*
 * Checks the desktop that openDesktop picks in an X session: its name, its clipboard, and its
 * popup position. The clipboard must exchange text with xclip in both directions, and
 * popupPosition must follow the pointer that xdotool moves.
 */
#include "X11TestSupport.h"
#include "Xclip.h"
#include "platform/Clipboard.h"
#include "platform/gui/DesktopChoice.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace mivora;
using namespace mivora::test;
using platform::ClipboardContent;

TEST(X11Desktop, OpensOnAnXSessionWithTheClipboardOtherProgramsUse) {
    MIVORA_REQUIRE_X11();
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->name(), "x11");
    platform::Clipboard& clipboard = desktop->clipboard();

    // The CRLF written here must reach xclip as LF, and the accented letters must survive as
    // UTF-8: "from the program\r\näé" reads back as "from the program\näé".
    ASSERT_TRUE(clipboard.setText(QStringLiteral("from the program\r\näé")));
    EXPECT_EQ(QString::fromUtf8(xclip(kClipboardOut).output), QStringLiteral("from the program\näé"));

    ASSERT_TRUE(xclipPut(QByteArray("from another program\n")));
    // The reverse direction turns LF into CRLF. The read is retried because the text that xclip
    // takes over may not be visible at once.
    ASSERT_TRUE(waitUntil([&] {
        return clipboard.read().text == QStringLiteral("from another program\r\n");
    })) << clipboard.read().text.toStdString();
    EXPECT_EQ(clipboard.read().kind, ClipboardContent::Kind::Text);
    // Takes the clipboard back, which also ends the child xclip leaves serving it.
    clipboard.clear();
}

TEST(X11Desktop, PopupsOpenAtThePointer) {
    MIVORA_REQUIRE_X11();
    const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
    // Two distant points are used, so that a fixed or leftover position cannot pass both checks.
    for (const QPoint place : {QPoint(123, 45), QPoint(7, 300)}) {
        runProgram(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y())});
        EXPECT_TRUE(waitUntil([&] { return desktop->popupPosition() == place; }))
            << desktop->popupPosition().x() << "," << desktop->popupPosition().y();
    }
}
