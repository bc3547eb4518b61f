// The settings-save worker and the layout save of the periodic checks
// (ConfigSave_thread_start/stop are declared in devices.h).
#pragma once
#include "devices.h"

// One round of the worker: serves a pending settings-save request. A failed
// save keeps the request for the next round, at most kSaveTries times.
void ConfigDataSave(void);
// Serves a pending layout-save request (every periodic pass).
void PreviewDataSave(void);
