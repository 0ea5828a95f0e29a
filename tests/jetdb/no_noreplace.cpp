// Loaded into jetdb with LD_PRELOAD, it stands in for a file system that
// cannot rename without replacing: renameat2 refuses every flag as such a
// file system does, and renames as before without one.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags)
{
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return renameat(from_dir, from, to_dir, to);
}
