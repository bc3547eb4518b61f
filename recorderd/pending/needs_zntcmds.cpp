/*
 * Scans a text byte by byte up to its NUL.
 */
#include "needs_zntcmds.h"

int IsPrintableText(const char *text)
{
    // Unsigned reading puts bytes from 128 up above 126, so they fail.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p < 33 || *p > 126)
            return 0;
    return 1;
}
