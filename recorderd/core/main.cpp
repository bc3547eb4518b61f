// recorderd: the central daemon of the dash camera.
#include "platform/plat_init.h"

#include <cstdio>

int main(int, char **)
{
    if (plat_init("recorderd") != 0)
        return 1;
    printf("recorderd: start-up not built yet\n");
    return 0;
}
