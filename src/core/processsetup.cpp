#include "core/processsetup.h"

#include <cstdlib>
#include <unistd.h>

void prepareProcess(char** argv)
{
    setenv("TZ", ":/etc/localtime", 0); // kept when set
    if (std::getenv("GLIBC_TUNABLES") || setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0) != 0)
        return;
    execv("/proc/self/exe", argv);
    unsetenv("GLIBC_TUNABLES"); // still here: the program goes on without
}
