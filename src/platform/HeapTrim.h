#pragma once

namespace mivora::platform {

/// Gives the heap memory that is free at the end of a burst of work (the start-up load) back to the system.
/// A resident program keeps what its largest moment took otherwise, for as long as it runs.
void trimFreeHeap();

/// The opposite, for a process that does one job with blocks of the same sizes again and again (a filter
/// working a run of lines at a time): freed blocks stay in the heap for the next run to reuse, instead of
/// being given back to the system and taken again page by page.
void keepFreedHeap();

} // namespace mivora::platform
