#pragma once

#include <QObject>

class QSocketNotifier;

namespace mivora {

/// Turns the signals that end a process from outside — SIGTERM (logout, shutdown, `kill`), SIGHUP (the
/// terminal went away) and SIGINT (Ctrl+C) — into a Qt signal delivered from the event loop, where the
/// program can shut down in order. A signal handler may do almost nothing safely, so it only writes a byte
/// to a socket pair whose other end the event loop watches. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    /// False when the socket pair or the handlers could not be set up (logged); the signals then end the
    /// process as they would without this object.
    bool installed() const { return m_installed; }

signals:
    /// One of the signals arrived; `signalNumber` says which.
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace mivora
