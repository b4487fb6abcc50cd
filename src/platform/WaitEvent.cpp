#include "platform/WaitEvent.h"

namespace mivora::platform {

// Flag first, so slots reached by the signal see isSet true.
void WaitEvent::set() {
    m_set = true;
    emit signalled();
}

} // namespace mivora::platform
