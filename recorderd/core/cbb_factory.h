// The factory test run: only in test mode; it ends in a loop that waits for
// the power to be removed and never returns.
#pragma once

struct tarnel_t;

void RunFactoryTest(tarnel_t *dev);
// Steps 1 to 6: null when every check passed, else the sound of the halt.
const char *FactoryTestChecks(tarnel_t *dev);
void PlayTestVoice(const char *name);
