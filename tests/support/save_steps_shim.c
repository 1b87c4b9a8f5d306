/* LD_PRELOAD shim that counts the steps of a save, the calls whose failure
 * a save must survive whole: every fsync and every rename.
 *
 *   QUILLMERE_STEP_LOG=path   each step appends a line to path: "fsync "
 *                             or "rename " and the file's path
 *   QUILLMERE_FAIL_STEP=k     the k-th step (from 1) fails with EIO
 *                             instead of running; every other step runs
 *   QUILLMERE_NO_HARD_LINKS=1 link and linkat fail with EPERM, as on FAT
 *                             and exFAT (not a step)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int gSteps;

/* Logs the step; nonzero when it is the one to fail. */
static int Step(const char* kind, const char* path) {
    const int step = __atomic_add_fetch(&gSteps, 1, __ATOMIC_SEQ_CST);
    const char* log = getenv("QUILLMERE_STEP_LOG");
    if (log != NULL && *log != '\0') {
        const int fd = NEXT(open)(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[4200];
            const int length = snprintf(line, sizeof line, "%s %s\n", kind, path);
            if (length > 0) (void)!write(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
            close(fd);
        }
    }
    const char* fail = getenv("QUILLMERE_FAIL_STEP");
    return fail != NULL && *fail != '\0' && atoi(fail) == step;
}

static const char* PathOf(int fd, char* buffer, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, buffer, size - 1);
    buffer[length > 0 ? length : 0] = '\0';
    return buffer;
}

static int NoHardLinks(void) {
    const char* on = getenv("QUILLMERE_NO_HARD_LINKS");
    return on != NULL && strcmp(on, "1") == 0;
}

int link(const char* from, const char* to) {
    if (NoHardLinks()) {
        errno = EPERM;
        return -1;
    }
    return NEXT(link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if (NoHardLinks()) {
        errno = EPERM;
        return -1;
    }
    return NEXT(linkat)(fromDir, from, toDir, to, flags);
}

int fsync(int fd) {
    char path[4096];
    if (Step("fsync", PathOf(fd, path, sizeof path))) {
        errno = EIO;
        return -1;
    }
    return NEXT(fsync)(fd);
}

int rename(const char* from, const char* to) {
    if (Step("rename", to)) {
        errno = EIO;
        return -1;
    }
    return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (Step("rename", to)) {
        errno = EIO;
        return -1;
    }
    return NEXT(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    if (Step("rename", to)) {
        errno = EIO;
        return -1;
    }
    return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}
