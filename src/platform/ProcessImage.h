#pragma once

#include <string>

namespace mivora::platform {

/// Makes this process run the executable `name` from the folder of the running executable, with the same
/// arguments, process id and standard streams. Returns only when that fails, with the reason.
std::string replaceProcessImage(const char* name, char** argv);

} // namespace mivora::platform
