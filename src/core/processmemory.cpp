#include "core/processmemory.h"

#include <cstdlib>
#include <unistd.h>

void restartWithHugePageMemory(char** argv)
{
    if (std::getenv("GLIBC_TUNABLES"))
        return;
    if (setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0) != 0)
        return;
    execv("/proc/self/exe", argv);
    unsetenv("GLIBC_TUNABLES"); // still here: the program goes on without
}
