#pragma once

#include <QObject>

namespace mivora::platform {

/// A manual-reset event inside the program: one window waits on it in a nested event loop while another part
/// of the program, say an input window that closes, sets it. Once set it stays set until reset.
class WaitEvent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void set();
    void reset() { m_set = false; }
    bool isSet() const { return m_set; }

signals:
    void signalled();

private:
    bool m_set = false;
};

} // namespace mivora::platform
