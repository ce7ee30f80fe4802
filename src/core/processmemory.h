#pragma once

// Starts the program once more, before anything else has run, with glibc's malloc asked to back its heap
// with transparent huge pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), which glibc reads only when a
// program starts. A restore holds the whole archive in SQLite's page cache, gigabytes taken 4 KB at a time;
// on a virtual machine every first touch of such a page is a costly fault, and with 2 MB pages there are
// 512 times fewer of them (a restore of 6.7 GB: 48 s instead of 87 s). Nothing happens when GLIBC_TUNABLES
// is set already (whoever set it chose) or when starting again fails: the program then goes on as it is.
void restartWithHugePageMemory(char** argv);
