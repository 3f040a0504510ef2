// musl has no renameat2, and Emscripten's file systems could not refuse to overwrite anyway: the
// call reports ENOSYS, the answer glibc gives on a kernel without it, and callers fall back to
// checking first. Web build only.
#pragma once

#include_next <stdio.h>

#include <errno.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

static inline int renameat2(int, const char*, int, const char*, unsigned int) {
    errno = ENOSYS;
    return -1;
}
