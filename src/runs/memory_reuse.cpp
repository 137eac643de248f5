#include "memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where it is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelm::runs {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 1 MiB (a file's buffers at the design's limits) come from
    // the heap, and up to 64 MiB of free heap is kept for the next file.
    // Larger blocks (a huge file's) still go straight back to the system: a
    // higher threshold leaves their freed pieces in the heap, which cost a
    // 10 MB table a third more memory at its peak.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace zelm::runs
