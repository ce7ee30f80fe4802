#pragma once

// What the process needs from its very start; the first thing main() calls, before anything else has run.
//
// - The local time zone is named (TZ=":/etc/localtime") when TZ is not set. Without it, glibc looks at
//   /etc/localtime on the disk again at every conversion of a date to or from local time: a backup of a
//   PostgreSQL archive made 2.2 million such look-ups for 400,000 rows, a quarter of its time. The zone is
//   the same file either way, and Qt reads that value as the system's zone too.
// - The program starts once more with glibc's malloc asked to back its heap with transparent huge pages
//   (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), which glibc reads only when a program starts. A restore holds
//   the whole archive in SQLite's page cache, gigabytes taken 4 KB at a time; on a virtual machine every
//   first touch of such a page is a costly fault, and with 2 MB pages there are 512 times fewer of them (a
//   restore of 6.7 GB: 48 s instead of 87 s). Nothing happens when GLIBC_TUNABLES is set already (whoever
//   set it chose) or when starting again fails: the program then goes on as it is.
void prepareProcess(char** argv);
