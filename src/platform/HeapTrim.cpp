#include "platform/HeapTrim.h"

#include <malloc.h>

namespace mivora::platform {

void trimFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void keepFreedHeap() {
#if defined(__GLIBC__)
    // Blocks up to the largest size the heap may hold come from it rather than from a mapping of their own,
    // and the heap's top is not returned while the process runs.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

} // namespace mivora::platform
