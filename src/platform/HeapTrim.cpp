#include "platform/HeapTrim.h"

#include <malloc.h>

namespace mivora::platform {

void trimFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace mivora::platform
