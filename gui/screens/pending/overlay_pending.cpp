// The language overlays in their least form: they leave the skin as loaded
// until the overlay loaders replace this file.
#include "runtime.h"

#include <cstdio>

void GetEnglishConfig()
{
    OSKE_LOG("language overlay not built yet: skin kept\n");
}

void GetJapaneseConfig()
{
    OSKE_LOG("language overlay not built yet: skin kept\n");
}

void GetMandarinChineseConfig()
{
    OSKE_LOG("language overlay not built yet: skin kept\n");
}
