#pragma once

#include <QString>

namespace mivora::platform {

/// The system's own text for an error number (errno); empty when it has none.
QString systemErrorText(int code);

} // namespace mivora::platform
