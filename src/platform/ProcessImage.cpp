#include "platform/ProcessImage.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace mivora::platform {

std::string replaceProcessImage(const char* name, char** argv) {
    // The running image's own link, not argv[0]: that is whatever the caller typed or a link to it.
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::string("cannot find the running executable: ") + std::strerror(errno);
    std::string path(self, std::size_t(length));
    path.erase(path.rfind('/') + 1);
    path += name;
    execv(path.c_str(), argv);
    return "cannot start " + path + ": " + std::strerror(errno);
}

} // namespace mivora::platform
