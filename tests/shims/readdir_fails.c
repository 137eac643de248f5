/* A directory read that fails part way, as a dropped connection to a file
 * server makes it: loaded with LD_PRELOAD, it lets readdir() give
 * ZELM_READDIR_ENTRIES entries (default 12) of each open directory and then
 * fail with EIO. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

/* An index pairs a stream with its count. While 64 streams hold slots, a further one gets none and
   its reads pass through unlimited. */
enum { slots = 64 };
static DIR* open_dirs[slots];
static int given[slots];

static int slot_of(DIR* dir)
{
    int free_slot = -1;
    for (int i = 0; i < slots; ++i) {
        if (open_dirs[i] == dir)
            return i;
        /* A free slot doesn't end the search: closedir leaves gaps, and claiming one early would
           restart the count of a stream held further along. */
        if (!open_dirs[i] && free_slot < 0)
            free_slot = i;
    }
    if (free_slot >= 0) {
        open_dirs[free_slot] = dir;
        given[free_slot] = 0;
    }
    return free_slot;
}

static int limit(void)
{
    const char* text = getenv("ZELM_READDIR_ENTRIES");
    return text ? atoi(text) : 12;
}

/* RTLD_NEXT looks past this library, so the wrapper doesn't find itself. With a limit of 3, reads
   see counts 0, 1 and 2 and pass, and the fourth fails, even where it would only have reported the
   end. */
#define FAILING_READDIR(name, type)                                   \
    type* name(DIR* dir)                                              \
    {                                                                 \
        static type* (*real)(DIR*);                                   \
        if (!real)                                                    \
            real = (type * (*)(DIR*)) dlsym(RTLD_NEXT, #name);        \
        const int slot = slot_of(dir);                                \
        if (slot >= 0 && given[slot]++ >= limit()) {                  \
            errno = EIO;                                              \
            return NULL;                                              \
        }                                                             \
        return real(dir);                                             \
    }

FAILING_READDIR(readdir, struct dirent)
FAILING_READDIR(readdir64, struct dirent64)

int closedir(DIR* dir)
{
    static int (*real)(DIR*);
    if (!real)
        real = (int (*)(DIR*))dlsym(RTLD_NEXT, "closedir");
    /* The slot is freed before the real close, since a later opendir may return the same address
       and must count from zero. */
    for (int i = 0; i < slots; ++i)
        if (open_dirs[i] == dir)
            open_dirs[i] = NULL;
    return real(dir);
}
