#include "platform/SystemError.h"

#include <cstring>

namespace mivora::platform {

QString systemErrorText(int code) {
    char buffer[129] = {};
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer - 1);
    return text ? QString::fromLocal8Bit(text).left(128) : QString();
}

} // namespace mivora::platform
