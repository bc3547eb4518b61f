// What every setup screen shares: the back and home corners, the five-tile
// item row, value cycling, the layers under the items and the format-request
// popup with its accessory-power answer.
#pragma once

#include "screenbase.h"

#include <cstdint>
#include <functional>

namespace setup
{

enum Corner { Corner_None = 0, Corner_Back = 1, Corner_Home = 2 }; // as touch::Corner

// Back x 71..124, home x 1..69, both from y 1 to `yMax`.
Corner cornerAt(int x, int y, int yMax = 69);

// The tile column (0..4) of a release over y 81..271, or -1 (gap columns too).
int rowColumn(int x, int y);
// Where tile `col` draws its state picture.
constexpr int kRowY = 86;
int rowPictureX(int col);

// Steps `v` by one and wraps to 0 past `last` (an out-of-range value too).
void cycle(uint32_t &v, uint32_t last);
void toggle(uint32_t &v);

// The setup backdrop, then back/home, the title and the menu picture.
void paintLayers(QPainter &p, const IMAGE_Config &title, const IMAGE_Config *menu);
void paintBackHome(QPainter &p);

// The format-request picture centred on the LCD, `down` pixels lower.
void paintReqFormat(QPainter &p, int down);

// The answer to the format-request popup: on OBD units the accessory power is
// taken as on; otherwise `ask` posts the request, `awaited` is set, and the
// screen goes on in its accAnswered (which clears it) once the daemon
// answered. The touch sound follows; returns whether the accessory power is
// known now (on). A tap while `awaited` does nothing: one press, one request.
bool answerReqFormat(bool &awaited, const std::function<void()> &ask, const std::function<void()> &sound);

// The screen's accAnswered: `awaited` is cleared, and nothing more happens
// unless `popup` still asks (the popup was answered already). With the
// accessory power off `leave` runs (the screen is left); otherwise the popup
// closes and `resume` runs.
void reqFormatAnswered(bool &awaited, int &popup, const std::function<void()> &leave,
                       const std::function<void()> &resume);

} // namespace setup
