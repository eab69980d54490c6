/* The attacker of the gbak reach tests: run as another account (firebird), it tries what a
 * process of that account can do to a process PID and to a file:
 *
 *   intruder PID ACTION...
 *
 *   list             /proc/PID/fd read as a folder
 *   read N           /proc/PID/fd/N opened for reading, its first bytes
 *   write N          /proc/PID/fd/N opened for writing (not cut), junk written there
 *   truncate N       /proc/PID/fd/N opened for writing and cut to nothing
 *   copy N           a copy of the descriptor N itself (pidfd_getfd), kept
 *   copy-write N     junk written through that copy
 *   copy-truncate N  the copy's file cut to nothing
 *   stop, kill       SIGSTOP, SIGKILL
 *   trace            a ptrace attach, detached again at once
 *   path-write FILE  FILE opened for writing (made if missing), junk written there
 *   wait             says "wait: ready", then waits for a line on standard input
 *
 * Each action prints one line "ACTION: ok[ DETAIL]" or "ACTION: ERRNO-NAME" ("no copy" for a
 * copy that was never got), flushed at once. It exits 0 when every action was refused. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_getfd
#define SYS_pidfd_getfd 438
#endif

static const char Junk[] = "JUNK-FROM-FIREBIRD\n";
static int done_any;

static const char *errno_name(int e)
{
    switch (e) {
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case ESRCH: return "ESRCH";
    case ENOENT: return "ENOENT";
    case ENXIO: return "ENXIO";
    case EAGAIN: return "EAGAIN";
    case EBADF: return "EBADF";
    case EINVAL: return "EINVAL";
    case EISDIR: return "EISDIR";
    case ENOTDIR: return "ENOTDIR";
    case EROFS: return "EROFS";
    case EPIPE: return "EPIPE";
    default: {
        static char s[32];
        snprintf(s, sizeof s, "errno %d", e);
        return s;
    }
    }
}

static void said(const char *action, const char *arg, int failed_errno, const char *detail)
{
    printf("%s%s%s: ", action, arg ? " " : "", arg ? arg : "");
    if (failed_errno) {
        printf("%s\n", errno_name(failed_errno));
    } else {
        done_any = 1;
        printf("ok%s%s\n", detail ? " " : "", detail ? detail : "");
    }
    fflush(stdout);
}

/* The first bytes of a read, printable: a line end as \n, other bytes as \xHH. */
static void shown(const char *bytes, ssize_t n, char *out, size_t size)
{
    size_t at = 0;
    for (ssize_t i = 0; i < n && at + 5 < size; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\n')
            at += (size_t)snprintf(out + at, size - at, "\\n");
        else if (c >= 0x20 && c < 0x7f && c != '\\')
            out[at++] = (char)c;
        else
            at += (size_t)snprintf(out + at, size - at, "\\x%02x", c);
    }
    out[at] = '\0';
}

static int write_junk(int fd)
{
    return write(fd, Junk, sizeof Junk - 1) == (ssize_t)(sizeof Junk - 1) ? 0 : (errno ? errno : EIO);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: intruder PID ACTION...\n");
        return 2;
    }
    const pid_t pid = (pid_t)atoi(argv[1]);
    int copies[16];
    for (int i = 0; i < 16; ++i)
        copies[i] = -1;
    char proc[64];
    for (int i = 2; i < argc; ++i) {
        const char *a = argv[i];
        const int takes = strcmp(a, "read") == 0 || strcmp(a, "write") == 0 || strcmp(a, "truncate") == 0
            || strcmp(a, "copy") == 0 || strcmp(a, "copy-write") == 0 || strcmp(a, "copy-truncate") == 0
            || strcmp(a, "path-write") == 0;
        const char *arg = takes && i + 1 < argc ? argv[++i] : NULL;
        const int n = arg ? atoi(arg) : 0;
        if (takes && (!arg || n < 0 || n >= 16)) {
            fprintf(stderr, "intruder: %s needs an argument\n", a);
            return 2;
        }
        snprintf(proc, sizeof proc, "/proc/%d/fd/%d", (int)pid, n);
        errno = 0;
        if (strcmp(a, "list") == 0) {
            snprintf(proc, sizeof proc, "/proc/%d/fd", (int)pid);
            DIR *d = opendir(proc);
            int e = d ? 0 : errno;
            if (d) {
                e = readdir(d) ? 0 : (errno ? errno : ENOENT);
                closedir(d);
            }
            said(a, NULL, e, NULL);
        } else if (strcmp(a, "read") == 0) {
            const int fd = open(proc, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            int e = fd < 0 ? errno : 0;
            char buf[64], text[300] = "";
            if (fd >= 0) {
                const ssize_t got = read(fd, buf, sizeof buf);
                shown(buf, got > 0 ? got : 0, text, sizeof text);
                close(fd);
            }
            said(a, arg, e, text[0] ? text : NULL);
        } else if (strcmp(a, "write") == 0 || strcmp(a, "truncate") == 0) {
            const int cut = strcmp(a, "truncate") == 0;
            const int fd = open(proc, O_WRONLY | O_NONBLOCK | O_CLOEXEC | (cut ? O_TRUNC : 0));
            int e = fd < 0 ? errno : 0;
            if (fd >= 0) {
                if (!cut)
                    e = write_junk(fd);
                close(fd);
            }
            said(a, arg, e, NULL);
        } else if (strcmp(a, "copy") == 0) {
            const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
            int e = pidfd < 0 ? errno : 0;
            if (pidfd >= 0) {
                copies[n] = (int)syscall(SYS_pidfd_getfd, pidfd, n, 0);
                e = copies[n] < 0 ? errno : 0;
                close(pidfd);
            }
            said(a, arg, e, NULL);
        } else if (strcmp(a, "copy-write") == 0 || strcmp(a, "copy-truncate") == 0) {
            if (copies[n] < 0) {
                printf("%s %s: no copy\n", a, arg);
                fflush(stdout);
                continue;
            }
            const int e = strcmp(a, "copy-write") == 0 ? write_junk(copies[n])
                                                        : (ftruncate(copies[n], 0) == 0 ? 0 : errno);
            said(a, arg, e, NULL);
        } else if (strcmp(a, "stop") == 0 || strcmp(a, "kill") == 0) {
            said(a, NULL, kill(pid, strcmp(a, "stop") == 0 ? SIGSTOP : SIGKILL) == 0 ? 0 : errno, NULL);
        } else if (strcmp(a, "trace") == 0) {
            if (ptrace(PTRACE_ATTACH, pid, NULL, NULL) != 0) {
                said(a, NULL, errno, NULL);
                continue;
            }
            int status;
            waitpid(pid, &status, __WALL);
            ptrace(PTRACE_DETACH, pid, NULL, NULL);
            said(a, NULL, 0, NULL);
        } else if (strcmp(a, "path-write") == 0) {
            const int fd = open(arg, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
            int e = fd < 0 ? errno : 0;
            if (fd >= 0) {
                e = write_junk(fd);
                close(fd);
            }
            said(a, arg, e, NULL);
        } else if (strcmp(a, "wait") == 0) {
            printf("wait: ready\n");
            fflush(stdout);
            char line[16];
            if (!fgets(line, sizeof line, stdin))
                return 3;
        } else {
            fprintf(stderr, "intruder: no action %s\n", a);
            return 2;
        }
    }
    return done_any;
}
