// The floor for `vexmoor-cli attribute --updated X --read-only set` on one folder: readdir,
// fstatat, utimensat and fchmodat per entry, nothing else.
// Usage: attribute_loop FOLDER SECONDS
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: attribute_loop FOLDER SECONDS\n", stderr);
        return 2;
    }
    DIR *dir = opendir(argv[1]);
    if (!dir)
        return 1;
    const int fd = dirfd(dir);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {atol(argv[2]), 0}};
    long done = 0;
    struct dirent *entry;
    while ((entry = readdir(dir))) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, ".."))
            continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (utimensat(fd, entry->d_name, times, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (fchmodat(fd, entry->d_name, st.st_mode & 07555, 0) == 0)
            ++done;
    }
    closedir(dir);
    printf("%ld\n", done);
    return 0;
}
