// What the storage modules call in modules that other engineers are building.
// Most have landed; what remains is declared in needs_messaging.h.
#pragma once
#include "config_data.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "zv_config.h"

#include "needs_messaging.h"
