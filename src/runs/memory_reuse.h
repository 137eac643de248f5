#pragma once

namespace zelm::runs {

// Asks the C library's allocator to keep memory it is given back for the
// next file rather than return it to the system at once. A run allocates and
// frees buffers of some hundred kilobytes for every file and unit; where the
// allocator hands each back to the system (glibc above its trim and mmap
// thresholds), every file pays again for fresh, zeroed pages: on a full run
// most of its time. Called once at a program's start; does nothing where the
// allocator keeps such memory by itself.
void keepFreedMemoryForReuse();

}  // namespace zelm::runs
