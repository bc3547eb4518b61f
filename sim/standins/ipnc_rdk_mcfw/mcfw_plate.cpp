/*
 * Reads the plate picture and places it: frame-sized at the origin, other sizes centred in the
 * plate window.
 */
#include "mcfw_plate.h"

#include "mcfw_frames.h"
#include "sim_picture.h"

#include "platform/sim_files.h"

bool mcfw_plate_load(McfwPlate *p)
{
    if (!sim_pgm_read(sim_path("mcfw_plate").c_str(), &p->grey, &p->w, &p->h))
        return false;
    p->x0 = p->y0 = 0;
    if (p->w != MCFW_LUMA_W || p->h != MCFW_LUMA_H) {
        // A 400 x 100 picture lands at 760, 615.
        p->x0 = 320 + (1280 - p->w) / 2;
        p->y0 = 520 + (290 - p->h) / 2;
    }
    return true;
}
