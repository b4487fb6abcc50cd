#pragma once

namespace mivora::platform {

/// Gives the heap memory that is free at the end of a burst of work (the start-up load) back to the system.
/// A resident program keeps what its largest moment took otherwise, for as long as it runs.
void trimFreeHeap();

} // namespace mivora::platform
