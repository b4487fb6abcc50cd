/*
 * Wraps the platform's activation and stacking services to bring a window to the front, set or
 * clear its top-most state, and wait in a nested event loop. Failures are logged with the
 * procedure name and a " DLL:" suffix instead of being returned. Only ForceForeGroundWindow passes
 * its result back.
 */
#include "menus/execution/WindowFront.h"

#include "common/ErrorLog.h"
#include "platform/WaitEvent.h"
#include "platform/WindowActivation.h"

#include <QEventLoop>

namespace mivora {
namespace {

const QString kModule = QStringLiteral("Library.");

/// A window service's refusal, as the log has always recorded system failures.
void logSystemError(const char* procedure, const QString& error) {
    logFailure({kModule, QString::fromLatin1(procedure)}, error + QStringLiteral(" DLL:"));
}

} // namespace

WindowFront::WindowFront(platform::WindowActivation& windows, platform::WindowStacking& stacking)
    : m_windows(windows), m_stacking(stacking) {
}

bool WindowFront::ForceForeGroundWindow(quint64 window) {
    // A window already in front counts as success without asking the system again.
    if (m_windows.foregroundWindow() == window || m_windows.activate(window))
        return true;
    logSystemError("ForceForeGroundWindow",
                   QStringLiteral("Window %1 cannot be brought to the front").arg(window));
    return false;
}

bool WindowFront::EnsureTop(quint64 window) {
    // The result is dropped because a failure has already been logged.
    ForceForeGroundWindow(window);
    return true;
}

void WindowFront::PrepWindow(quint64 window) {
    SetTopMostWindow(window, false);
    EnsureTop(window);
}

void WindowFront::SetTopMostWindow(quint64 window, bool topMost) {
    QString error;
    if (!m_stacking.setTopMost(window, topMost, &error))
        logSystemError("SetTopMostWindow", error);
}

void WindowFront::FormWait(platform::WaitEvent& event, quint64 window) {
    event.reset();
    QEventLoop loop;
    QObject::connect(&event, &platform::WaitEvent::signalled, &loop, &QEventLoop::quit);
    loop.exec();
    // Top-most is set only after the loop has quit, once the event has been signalled.
    SetTopMostWindow(window, true);
}

} // namespace mivora
