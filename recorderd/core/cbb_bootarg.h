// Readers of the boot loader's argument text on "/dev/mtd2": the single
// digit after "lang=", "slot=" or "lcd=". 0 when the key is missing or
// nothing could be read, -1 when the partition cannot be opened or sought.
#pragma once

enum { BOOTARG_READ_MAX = 3072 };

int getLangBootArg(void);
int getSlotBootArg(void);
int getlcdBootArg(void);
