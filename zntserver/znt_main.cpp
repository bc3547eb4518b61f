#include "zntserver.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    int rc = znt_main(argc, argv);
    // The notification thread may be inside a list operation: the process
    // ends without running the destructors of what it uses.
    fflush(nullptr);
    _exit(rc);
}
