// The board's display controller keys the video plane in by itself.
#include "platform/display_plane.h"

void plat_display_attach(QWidget *)
{
}
