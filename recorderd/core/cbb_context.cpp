/*
 * Defines the daemon's shared quit flag, initially 0, and context pointer, initially null.
 */
#include "cbb_context.h"

std::atomic<int> IsSysQuit{0};
std::atomic<CbbContext *> g_cbb_ctx{nullptr};
