/* LD_PRELOAD shim that changes a file behind its writer's back: when a
 * program asks the kernel to drop the cached pages of a staged file (whose
 * name ends in ".quillmere"), as it does between syncing the file and
 * reading it back, one byte in the middle of the file is flipped through a
 * second descriptor and synced, as a disk or a share that returns other
 * bytes than it was given would. Then the advice is passed on.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int IsStagedFile(int fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = '\0';
    const char* suffix = ".quillmere";
    return (size_t)length > strlen(suffix) && strcmp(target + length - strlen(suffix), suffix) == 0;
}

static void FlipMiddleByte(int fd) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int other = open(link, O_RDWR | O_CLOEXEC);
    if (other < 0) return;
    struct stat status;
    if (fstat(other, &status) == 0 && status.st_size > 0) {
        const off_t middle = status.st_size / 2;
        unsigned char byte;
        if (pread(other, &byte, 1, middle) == 1) {
            byte ^= 0x20;
            if (pwrite(other, &byte, 1, middle) == 1) fsync(other);
        }
    }
    close(other);
}

int posix_fadvise(int fd, off_t offset, off_t length, int advice) {
    if (advice == POSIX_FADV_DONTNEED && IsStagedFile(fd)) FlipMiddleByte(fd);
    return ((__typeof__(&posix_fadvise))dlsym(RTLD_NEXT, "posix_fadvise"))(fd, offset, length, advice);
}

int posix_fadvise64(int fd, off_t offset, off_t length, int advice) {
    return posix_fadvise(fd, offset, length, advice);
}
