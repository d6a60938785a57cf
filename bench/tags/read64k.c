/* The reference for the tag benchmark: open each entry of a folder and read its first 64 KB,
 * nothing else. Prints the number of files and bytes read. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: read64k FOLDER\n");
        return 2;
    }
    DIR *dir = opendir(argv[1]);
    if (!dir) {
        perror(argv[1]);
        return 1;
    }
    const int dfd = dirfd(dir);
    static char buffer[65536];
    unsigned long count = 0, bytes = 0;
    struct dirent *d;
    while ((d = readdir(dir))) {
        if (d->d_name[0] == '.')
            continue;
        const int fd = openat(dfd, d->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes += (unsigned long)n;
        close(fd);
        ++count;
    }
    closedir(dir);
    printf("%lu files, %lu bytes\n", count, bytes);
    return 0;
}
