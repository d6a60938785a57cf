/* The reference for the preview benchmark: read a folder (readdir) and statx every entry,
 * nothing else. Prints the number of entries. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bare_enum FOLDER\n");
        return 2;
    }
    DIR *dir = opendir(argv[1]);
    if (!dir) {
        perror(argv[1]);
        return 1;
    }
    const int fd = dirfd(dir);
    unsigned long count = 0, bytes = 0;
    struct dirent *d;
    while ((d = readdir(dir))) {
        if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, ".."))
            continue;
        struct statx sx;
        if (statx(fd, d->d_name, AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) == 0) {
            ++count;
            bytes += sx.stx_size;
        }
    }
    closedir(dir);
    printf("%lu entries, %lu bytes\n", count, bytes);
    return 0;
}
