#include "zntserver.h"

int main(int argc, char **argv)
{
    return znt_main(argc, argv);
}
