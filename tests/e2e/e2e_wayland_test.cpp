// The real program on the test command's headless sway, run as the compositor's own unprivileged user (the
// program, its settings and its data folder belong to that user, as on a desktop).
#include "OnSway.h"

// A tiling compositor stretches an ordinary window over the screen and gives the keyboard where it likes; the
// login must float at its own size with the keyboard in the password box, so Return alone logs in.
TEST_F(OnSway, TheLoginFloatsTakesTheKeyboardAndReturnLogsIn) {
    const QByteArray empty = screen();
    startProgram();
    QStringList windows;
    ASSERT_TRUE(waitUntil(
        [&] {
            windows = programWindows();
            return windows.size() == 1 && windows[0].endsWith(" focused");
        },
        15000))
        << windows.join(", ").toStdString();
    const QString login = windows[0];
    EXPECT_TRUE(login.startsWith("floating ")) << login.toStdString();
    // Mapped is not yet drawn: the picture is kept once the window shows on it.
    QByteArray shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = screen();
            return !shown.isEmpty() && shown != empty;
        },
        10000));
    keep("wayland-login.png", shown);

    // A Return before the login frame shows (its second tick) reaches no box, so it is pressed again while
    // the login stays; a focus outside the password box would keep it there every time.
    bool gone = false;
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
        ASSERT_EQ(asUser("wtype", {"-k", "Return"}), 0);
        gone = waitUntil([&] { return !programWindows().contains(login); }, 2000);
    }
    EXPECT_TRUE(gone) << "the login window is still there: " << programWindows().join(", ").toStdString();
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the program ended instead of logging in";
    keep("wayland-after-login.png", screen());
}

TEST_F(OnSway, TheLoginTimeoutEndsTheProgram) {
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return !programWindows().isEmpty(); }, 15000));
    EXPECT_TRUE(m_program.waitForFinished(30000)) << "the login stayed open past its timeout";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(programWindows().isEmpty());
}
