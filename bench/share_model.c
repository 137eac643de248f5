// A model of a file server's share as a Windows PC's SMB client sees it, for
// the benchmarks: a FUSE file system that passes every call through to a
// local folder and charges each call one round trip (twice the one-way delay)
// to the server. Calls from different threads overlap, as an SMB2 client's
// credits let several requests be on their way at once: each waits for its
// own trip, holding no lock. Writes of up to 1 MiB arrive whole. Linux itself
// changes a folder's names (create, rename, unlink, link) under that folder's
// lock: such calls in one folder go one at a time, where a Windows client
// would send them side by side.
//
//   share_model [-f] [-o delay_ms=D,noreplace=0|1,counts=FILE,max_threads=N]
//               [FUSE options] FOLDER MOUNTPOINT
//
// delay_ms    the one-way delay in ms (default 1; 0.5, 1, 5, 10 ...).
// noreplace   1 (default): a rename that refuses an existing name
//             (RENAME_NOREPLACE) and hard links, as a Windows client has;
//             0: a client with neither: RENAME_NOREPLACE is refused with
//             EINVAL and a link with EPERM, as through a FUSE SMB client.
// counts      an absolute path: the calls so far, by operation, written there
//             on SIGUSR1 and at unmount, with their total, the calls on their
//             way now and the most on their way at once since the last count.
// max_threads the most calls on their way at once (default 64).
//
// Caches: a name and a file's attributes are kept for 1 s, like a Windows
// client's short caches of names and file information (whose defaults are
// longer); a name found missing is asked again each time, and a file's data
// is read from the server again at each open.
#define FUSE_USE_VERSION 314
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>  // fuse_parse_cmdline, fuse_session_custom_io
#include <linux/fuse.h>     // the kernel's INIT answer
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// clang-format off
#define CALLS(X) X(getattr) X(opendir) X(readdir) X(releasedir) X(mkdir) X(rmdir) X(unlink) X(rename) X(link) \
    X(chmod) X(truncate) X(utimens) X(create) X(open) X(read) X(write) X(flush) X(fsync) X(release) X(statfs)
// clang-format on
#define AS_ENUM(name) call_##name,
#define AS_NAME(name) #name,
enum call {
    CALLS(AS_ENUM) call_count
};
static const char* const callNames[] = {CALLS(AS_NAME)};

static struct {
    double delayMs;
    int noReplace;
    const char* countsFile;
    const char* folder;
    unsigned maxThreads;
} options = {.delayMs = 1, .noReplace = 1, .maxThreads = 64};

static int base = -1;  // the folder passed through to
static atomic_ulong counts[call_count];
static atomic_int inFlight, mostInFlight;

// Each way of a trip ends one delay after the one before, counted from the
// trip's start, so that a late wake-up is not added to the next way.
static __thread struct timespec wayEnds;

static void oneWay(void)
{
    const long ns = (long)(options.delayMs * 1e6);
    wayEnds.tv_nsec += ns % 1000000000L;
    wayEnds.tv_sec += ns / 1000000000L + wayEnds.tv_nsec / 1000000000L;
    wayEnds.tv_nsec %= 1000000000L;
    // This thread alone sleeps: the other threads' trips go on meanwhile.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wayEnds, NULL) == EINTR) {
    }
}

// The request travels to the server...
static void depart(enum call call)
{
    atomic_fetch_add(&counts[call], 1);
    const int now = atomic_fetch_add(&inFlight, 1) + 1;
    int most = atomic_load(&mostInFlight);
    while (now > most && !atomic_compare_exchange_weak(&mostInFlight, &most, now)) {
    }
    clock_gettime(CLOCK_MONOTONIC, &wayEnds);
    oneWay();
}

// ... and its answer back. `res` is a count, or 0, or -1 with errno.
static int arrive(int res)
{
    const int error = errno;
    oneWay();
    atomic_fetch_sub(&inFlight, 1);
    return res < 0 ? -error : res;
}

#define TRIP(call, expr) (depart(call), arrive(expr))

// The kernel sends one request for a create, mkdir, link or attribute
// change; the library then calls getattr for the new attributes (and an
// attribute change may take several calls). A server's answer carries the
// attributes, so the calls that follow on this thread for the same path
// belong to the trip already charged.
static __thread char answeredPath[4096];

static int answered(const char* path, int res)
{
    if (res == 0)
        snprintf(answeredPath, sizeof answeredPath, "%s", path);
    return res;
}

static int sameTrip(const char* path, int lastOfTrip)
{
    if (answeredPath[0] == 0 || strcmp(answeredPath, path) != 0)
        return 0;
    if (lastOfTrip)
        answeredPath[0] = 0;
    return 1;
}

#define FOLLOWING(call, path, lastOfTrip, expr)                                                                        \
    (sameTrip(path, lastOfTrip) ? ((expr) < 0 ? -errno : 0) : TRIP(call, expr))

static const char* rel(const char* path)
{
    return path[1] ? path + 1 : ".";
}
static int fd(const struct fuse_file_info* fi)
{
    return (int)fi->fh;
}
static DIR* dir(const struct fuse_file_info* fi)
{
    return (DIR*)(uintptr_t)fi->fh;
}

static int m_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    return FOLLOWING(call_getattr, path, 1, fi ? fstat(fd(fi), st) : fstatat(base, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

static int m_opendir(const char* path, struct fuse_file_info* fi)
{
    depart(call_opendir);
    const int folder = openat(base, rel(path), O_RDONLY | O_DIRECTORY);
    DIR* opened = folder < 0 ? NULL : fdopendir(folder);
    if (folder >= 0 && !opened)
        close(folder);
    fi->fh = (uint64_t)(uintptr_t)opened;
    return arrive(opened ? 0 : -1);
}

static int m_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                     enum fuse_readdir_flags flags)
{
    (void)path, (void)flags;
    depart(call_readdir);
    if (offset != telldir(dir(fi)))
        seekdir(dir(fi), offset);
    struct dirent* entry;
    while ((entry = readdir(dir(fi)))) {
        struct stat st = {.st_ino = entry->d_ino, .st_mode = (mode_t)DTTOIF(entry->d_type)};
        if (fill(buf, entry->d_name, &st, entry->d_off, 0))
            break;  // the buffer is full: the next call starts at this entry
    }
    return arrive(0);
}

static int m_rename(const char* from, const char* to, unsigned int flags)
{
    if (flags && !options.noReplace)
        return TRIP(call_rename, (errno = EINVAL, -1));
    return TRIP(call_rename, renameat2(base, rel(from), base, rel(to), flags));
}

static int m_link(const char* from, const char* to)
{
    if (!options.noReplace)
        return TRIP(call_link, (errno = EPERM, -1));
    return answered(to, TRIP(call_link, linkat(base, rel(from), base, rel(to), 0)));
}

static int truncateAt(const char* path, off_t size)
{
    const int file = openat(base, rel(path), O_WRONLY);
    const int res = file < 0 ? -1 : ftruncate(file, size);
    const int error = errno;
    if (file >= 0)
        close(file);
    errno = error;
    return res;
}

static int openFile(enum call call, const char* path, int flags, mode_t mode, struct fuse_file_info* fi)
{
    depart(call);
    const int file = openat(base, rel(path), flags, mode);
    fi->fh = (uint64_t)file;
    return arrive(file < 0 ? -1 : 0);
}

// The calls that pass straight through.
// clang-format off
static int m_releasedir(const char* p, struct fuse_file_info* fi)
{ (void)p; return TRIP(call_releasedir, closedir(dir(fi))); }
static int m_mkdir(const char* p, mode_t mode) { return answered(p, TRIP(call_mkdir, mkdirat(base, rel(p), mode))); }
static int m_rmdir(const char* p) { return TRIP(call_rmdir, unlinkat(base, rel(p), AT_REMOVEDIR)); }
static int m_unlink(const char* p) { return TRIP(call_unlink, unlinkat(base, rel(p), 0)); }
static int m_chmod(const char* p, mode_t mode, struct fuse_file_info* fi)
{ return answered(p, FOLLOWING(call_chmod, p, 0, fi ? fchmod(fd(fi), mode) : fchmodat(base, rel(p), mode, 0))); }
static int m_truncate(const char* p, off_t size, struct fuse_file_info* fi)
{ return answered(p, FOLLOWING(call_truncate, p, 0, fi ? ftruncate(fd(fi), size) : truncateAt(p, size))); }
static int m_utimens(const char* p, const struct timespec t[2], struct fuse_file_info* fi)
{ return answered(p, FOLLOWING(call_utimens, p, 0, fi ? futimens(fd(fi), t) : utimensat(base, rel(p), t, 0))); }
static int m_create(const char* p, mode_t mode, struct fuse_file_info* fi)
{ return answered(p, openFile(call_create, p, fi->flags | O_CREAT, mode, fi)); }
static int m_open(const char* p, struct fuse_file_info* fi) { return openFile(call_open, p, fi->flags, 0, fi); }
static int m_read(const char* p, char* buf, size_t size, off_t at, struct fuse_file_info* fi)
{ (void)p; return TRIP(call_read, (int)pread(fd(fi), buf, size, at)); }
static int m_write(const char* p, const char* buf, size_t size, off_t at, struct fuse_file_info* fi)
{ (void)p; return TRIP(call_write, (int)pwrite(fd(fi), buf, size, at)); }
// A close waits for this answer; the release after it travels while the program goes on.
static int m_flush(const char* p, struct fuse_file_info* fi) { (void)p; return TRIP(call_flush, close(dup(fd(fi)))); }
static int m_fsync(const char* p, int dataOnly, struct fuse_file_info* fi)
{ (void)p; return TRIP(call_fsync, dataOnly ? fdatasync(fd(fi)) : fsync(fd(fi))); }
static int m_release(const char* p, struct fuse_file_info* fi) { (void)p; return TRIP(call_release, close(fd(fi))); }
static int m_statfs(const char* p, struct statvfs* st) { (void)p; return TRIP(call_statfs, fstatvfs(base, st)); }
// clang-format on

static void* m_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    conn->max_write = 1 << 20;
    conn->max_background = 64;                // releases and read-ahead on their way at once
    conn->want &= ~FUSE_CAP_AUTO_INVAL_DATA;  // it would ask for attributes before reads
    cfg->use_ino = 1;
    cfg->hard_remove = 1;  // an open file removed is gone, not hidden by a rename of the library's
    cfg->entry_timeout = 1;
    cfg->attr_timeout = 1;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    return NULL;
}

static void writeCounts(void)
{
    if (!options.countsFile)
        return;
    char part[4096];
    snprintf(part, sizeof part, "%s.part", options.countsFile);
    FILE* out = fopen(part, "w");
    if (!out)
        return;
    unsigned long all = 0;
    for (int call = 0; call < call_count; ++call) {
        const unsigned long n = atomic_load(&counts[call]);
        all += n;
        fprintf(out, "%s %lu\n", callNames[call], n);
    }
    const int now = atomic_load(&inFlight);
    fprintf(out, "all %lu\nin_flight %d\nmost_in_flight %d\n", all, now, atomic_exchange(&mostInFlight, now));
    fclose(out);
    rename(part, options.countsFile);  // whole, for a script that waits for the file
}

static void m_destroy(void* data)
{
    (void)data;
    writeCounts();
}

// libfuse 3.14 never tells the kernel that look-ups in one folder may run
// side by side (FUSE_PARALLEL_DIROPS), and the kernel would then take them one
// at a time. Its answer to the kernel's INIT, the first one written, gets it.
static atomic_int initAnswered;

static ssize_t writeToKernel(int device, struct iovec* iov, int count, void* data)
{
    (void)data;
    if (!atomic_exchange(&initAnswered, 1) && count > 1 && iov[1].iov_len >= sizeof(struct fuse_init_out))
        ((struct fuse_init_out*)iov[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
    return writev(device, iov, count);
}

static ssize_t readFromKernel(int device, void* buf, size_t size, void* data)
{
    (void)data;
    return read(device, buf, size);
}

// SIGUSR1 is blocked in every thread and taken here, where writing is safe.
static void* countOnSignal(void* signals)
{
    int signal;
    for (;;)
        if (sigwait((sigset_t*)signals, &signal) == 0)
            writeCounts();
    return NULL;
}

// clang-format off
static const struct fuse_operations operations = {
    .getattr = m_getattr, .opendir = m_opendir, .readdir = m_readdir, .releasedir = m_releasedir,
    .mkdir = m_mkdir, .rmdir = m_rmdir, .unlink = m_unlink, .rename = m_rename, .link = m_link,
    .chmod = m_chmod, .truncate = m_truncate, .utimens = m_utimens, .create = m_create, .open = m_open,
    .read = m_read, .write = m_write, .flush = m_flush, .fsync = m_fsync, .release = m_release,
    .statfs = m_statfs, .init = m_init, .destroy = m_destroy,
};
static const struct fuse_opt optionSpecs[] = {
    {"delay_ms=%lf", offsetof(__typeof__(options), delayMs), 0},
    {"noreplace=%d", offsetof(__typeof__(options), noReplace), 0},
    {"counts=%s", offsetof(__typeof__(options), countsFile), 0},
    {"max_threads=%u", offsetof(__typeof__(options), maxThreads), 0},
    FUSE_OPT_END,
};
// clang-format on

// The first argument that is no option is the folder passed through to.
static int takeFolder(void* data, const char* arg, int key, struct fuse_args* args)
{
    (void)data, (void)args;
    if (key == FUSE_OPT_KEY_NONOPT && !options.folder) {
        options.folder = arg;
        return 0;
    }
    return 1;
}

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    struct fuse_cmdline_opts cmdline;
    if (fuse_opt_parse(&args, &options, optionSpecs, takeFolder) != 0 || fuse_parse_cmdline(&args, &cmdline) != 0)
        return 1;
    if (!options.folder || !cmdline.mountpoint) {
        fprintf(stderr, "usage: %s [-f] [-o delay_ms=D,noreplace=0|1,counts=FILE,max_threads=N] FOLDER MOUNTPOINT\n",
                argv[0]);
        return 1;
    }
    base = open(options.folder, O_RDONLY | O_DIRECTORY);
    if (base < 0) {
        perror(options.folder);
        return 1;
    }
    prctl(PR_SET_TIMERSLACK, 1UL);  // sleeps end on time; the threads inherit it
    static sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, NULL);

    struct fuse* fuse = fuse_new(&args, &operations, sizeof operations, NULL);
    if (!fuse || fuse_mount(fuse, cmdline.mountpoint) != 0)
        return 1;
    const struct fuse_custom_io io = {.writev = writeToKernel, .read = readFromKernel};
    struct fuse_session* session = fuse_get_session(fuse);
    if (fuse_session_custom_io(session, &io, fuse_session_fd(session)) != 0)
        return 1;
    fuse_daemonize(cmdline.foreground);
    pthread_t counter;
    pthread_create(&counter, NULL, countOnSignal, &signals);  // after daemonizing: a fork keeps no threads
    fuse_set_signal_handlers(session);
    // fuse_main would take at most 10 threads, whatever -o max_threads says.
    struct fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, options.maxThreads);
    const int res = cmdline.singlethread ? fuse_loop(fuse) : fuse_loop_mt(fuse, loop);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    fuse_loop_cfg_destroy(loop);
    free(cmdline.mountpoint);
    fuse_opt_free_args(&args);
    return res ? 1 : 0;
}
