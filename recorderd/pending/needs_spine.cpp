// Least working forms of the functions declared in needs_spine.h.
#include "needs_spine.h"

int SysInfo_SetCodecCombo(unsigned) { return 0; }
