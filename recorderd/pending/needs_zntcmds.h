// What the zntserver commands call of modules that other work builds: the
// start-up text check. Least working form; deleted at integration.
#pragma once

// 1 when every character is between 33 and 126 (an empty text gives 1), else 0.
int IsPrintableText(const char *text);
