/*
 * Holds the touch rectangles of the screens as constant tables and finds the one under a point. An
 * entry joins inclusive pixel bounds with an id, an optional text key and a symbol. hit() walks a
 * table from the front and returns the first matching id, so where rectangles overlap, their order
 * decides. The arrays stay private to the unnamed namespace, and the Table objects after them,
 * which refer to the arrays without copying, are what other code uses, directly or by text through
 * named(). Positions are written for a 480 x 272 panel, apart from the live bands and the
 * calibration strip, which are worked out from a given size.
 */
#include "touch_areas.h"

#include "manual.h"
#include "menu.h"
#include "player.h"
#include "setupaddcutoff.h"
#include "setupaudio.h"
#include "setupfuncgsensor.h"
#include "setupfuncmotion.h"
#include "setupfuncsdconfig.h"
#include "setupmain.h"
#include "setupobd.h"

#include <cstring>

namespace touch
{

namespace
{

// Takes the array by reference so that N is deduced and the count cannot drift from the contents.
// The result points into the array, which must therefore outlive it; the ones used here are
// static.
template <int N> constexpr Table table(const Area (&a)[N])
{
    return {a, N};
}

using M = MenuWindow;
using S = Sym;

// The five-tile row of the setup pages.
constexpr Area col(int i, const char *words, Sym sym)
{
    // Column 2 spans x 197 to 283. Pixel 284 belongs to no column, as column 3 starts at 285, so
    // neighbours never both answer. The id is the column number, 0 to 4.
    constexpr int x0[5] = {1, 109, 197, 285, 373}, x1[5] = {107, 195, 283, 371, 479};
    return {x0[i], x1[i], 81, 271, i, words, sym};
}

// The numbers in an entry run x0, x1, y0, y1: both horizontal bounds first, then both vertical
// ones. A null text means the entry has a symbol but no text key.
const Area kLive[] = {{1, 99, 1, 77, Live_Menu, "btn.menu", S::Grid}, {373, 479, 1, 69, Live_Wifi, nullptr, S::Wifi}};
const Area kAlarm[] = {{104, 239, 154, 222, Alarm_Format, "btn.format", S::Card},
                       {241, 376, 154, 222, Alarm_Close, "btn.close", S::Cross}};
const Area kPopupClose[] = {{104, 376, 47, 222, 0, "btn.close", S::Cross}};
// Three buttons side by side, with the single columns x 177 and x 303 between them answering to
// none.
const Area kStrip[] = {{52, 176, 204, 271, Strip_Format, "btn.format_now", S::Card},
                       {178, 302, 204, 271, Strip_Cancel, "btn.cancel", S::Cross},
                       {304, 428, 204, 271, Strip_Later, "btn.later", S::Clock}};
// The ids 0 to 4 are plain numbers, in the order left, up, right, down, done.
const Area kScreenCal[] = {{19, 109, 81, 159, 0, nullptr, S::Left},
                           {181, 259, 11, 79, 1, nullptr, S::Up},
                           {351, 479, 81, 159, 2, nullptr, S::Right},
                           {181, 259, 161, 229, 3, nullptr, S::Down},
                           {361, 479, 201, 271, 4, "btn.done", S::Check}};

constexpr Area bandAt(LiveBand b, int h)
{
    // The bands on the left are partly tied to the panel height, in whole-number division: at 272,
    // h / 3 is 90 and 5 * h / 7 is 194. Adas then covers y 91 to 175, Eco 83 to 198 and Safe 195
    // to 271. Obd and Tpms keep fixed heights.
    switch (b) {
    case Band_Adas: return {1, 99, h / 3 + 1, 5 * h / 7 - 19, b, nullptr, S::Lane};
    case Band_Eco: return {1, 99, h / 3 - 7, 5 * h / 7 + 4, b, nullptr, S::Leaf};
    case Band_Safe: return {1, 99, 5 * h / 7 + 1, h - 1, b, nullptr, S::Gps};
    case Band_Obd: return {373, 479, 71, 135, b, nullptr, S::Engine};
    case Band_Tpms: break;
    }
    // Placed after the switch so that the function returns an area for a value outside the enum as
    // well.
    return {1, 99, 79, 155, Band_Tpms, nullptr, S::Tyre};
}
// Bands on the left overlap, so a search through this table favours the earlier one: (50, 100)
// lies in Adas, Eco and Tpms and gives Adas. To test one particular band, take its area from
// liveBand().
const Area kLiveBands[] = {bandAt(Band_Adas, 272), bandAt(Band_Eco, 272), bandAt(Band_Safe, 272),
                           bandAt(Band_Obd, 272), bandAt(Band_Tpms, 272)};

// Only the tiles common to the menu's variants. The space at x 347 to 448, y 64 to 147 is left
// free and is filled by exactly one of the three tables that follow.
const Area kMenuA[] = {
    {31, 174, 64, 238, M::Icon_Player, "menu.clips", S::List},
    {184, 337, 64, 147, M::Icon_Preview, "menu.live", S::Camera},
    {184, 337, 155, 238, M::Icon_Setting, "menu.settings", S::Gear},
    {347, 448, 155, 194, M::Icon_Timezone, "menu.clock", S::Clock},
    {347, 448, 201, 238, M::Icon_Manual, "menu.manual", S::Book},
};
// Splits the free space in two, y 64 to 103 and 110 to 147, with Format in the lower half.
const Area kMenuA_KS[] = {{347, 448, 64, 103, M::Icon_KS, "menu.ks", S::Shield},
                          {347, 448, 110, 147, M::Icon_Format, "menu.format", S::Card}};
const Area kMenuA_OBD[] = {{347, 448, 64, 103, M::Icon_OBD, "menu.obd", S::Engine},
                           {347, 448, 110, 147, M::Icon_Format, "menu.format", S::Card}};
// With no extra tile, Format takes the whole height from 64 to 147.
const Area kMenuA_None[] = {{347, 448, 64, 147, M::Icon_Format, "menu.format", S::Card}};
// The second layout works the same way; its free space is x 203 to 335, y 142 to 236.
const Area kMenuB[] = {
    {6, 263, 6, 135, M::Icon_Player, "menu.clips", S::List},
    {270, 474, 6, 135, M::Icon_Setting, "menu.settings", S::Gear},
    {6, 196, 142, 236, M::Icon_Preview, "menu.live", S::Camera},
    {342, 474, 142, 186, M::Icon_Timezone, "menu.clock", S::Clock},
    {342, 474, 193, 236, M::Icon_Manual, "menu.manual", S::Book},
};
const Area kMenuB_KS[] = {{203, 335, 142, 186, M::Icon_KS, "menu.ks", S::Shield},
                          {203, 335, 193, 236, M::Icon_Format, "menu.format", S::Card}};
const Area kMenuB_OBD[] = {{203, 335, 142, 186, M::Icon_OBD, "menu.obd", S::Engine},
                           {203, 335, 193, 236, M::Icon_Format, "menu.format", S::Card}};
const Area kMenuB_None[] = {{203, 335, 142, 236, M::Icon_Format, "menu.format", S::Card}};

// The corners end at y 69, above the setup tiles that begin at 71, 75 or 81, so testing corners
// first takes nothing from those.
const Area kCorners[] = {{71, 124, 1, 69, Corner_Back, "btn.back", S::Back},
                         {1, 69, 1, 69, Corner_Home, "btn.home", S::Home}};

using H = SetupMainWindow;
const Area kHub[] = {
    {31, 163, 75, 158, H::SUB_VIDEO, "setup.video", S::Camera},
    {174, 306, 75, 158, H::SUB_AUDIO, "setup.audio", S::Speaker},
    {317, 449, 75, 158, H::SUB_LCD, "setup.screen", S::Screen},
    {31, 163, 169, 252, H::SUB_FUNC, "setup.functions", S::Gear},
    {174, 306, 169, 252, H::SUB_ADD, "setup.more", S::Power},
    {317, 449, 169, 252, H::SUB_OBD, "setup.obd", S::Engine},
};

// The bare columns, for finding a column number without regard to the page. The page tables below
// share this geometry and add texts and symbols.
const Area kColumns[] = {col(0, nullptr, S::None), col(1, nullptr, S::None), col(2, nullptr, S::None),
                         col(3, nullptr, S::None), col(4, nullptr, S::None)};
// The ids are column numbers, not Video_Md values; SetupVideoWindow lists its items in this same
// order.
const Area kVideo[] = {col(0, "video.fquality", S::Camera), col(1, "video.rquality", S::Camera),
                       col(2, "video.fbright", S::Sun), col(3, "video.rbright", S::Sun),
                       col(4, "video.flip", S::Flip)};
const Area kFunc[] = {col(0, "func.gsensor", S::Gauge), col(1, "func.autopark", S::Parking),
                      col(2, "func.card", S::Card), col(3, "func.motion", S::Target), col(4, "func.pip", S::Pip)};
const Area kLcd[] = {col(0, "lcd.autooff", S::Timer), col(1, "lcd.saver", S::Screen), col(2, "lcd.bright", S::Sun),
                     col(3, "lcd.night", S::Moon), col(4, "lcd.tscal", S::Target)};
// The rear LED's tile takes no touch below y 225.
constexpr Area rearLed()
{
    // Starts from the ordinary column and shortens it, so a change to col() carries over to this
    // tile too.
    Area a = col(2, "add.rearled", S::Led);
    a.y1 = 225;
    return a;
}
const Area kAdd[] = {col(0, "add.cutoff", S::Bolt), col(1, "add.led", S::Led), rearLed(),
                     col(3, "add.rearpark", S::Parking), col(4, "add.factory", S::Reset)};

using Au = SetupAudioWindow;
// Four tiles do not fit the five-column row, so the bounds are written out, and the ids are the
// window's own enum values rather than positions.
const Area kAudio[] = {
    {1, 134, 81, 271, Au::AudioMd_MIC, "audio.mic", S::Mic},
    {136, 239, 81, 271, Au::AudioMd_SPEAKER, "audio.speaker", S::Speaker},
    {241, 344, 81, 271, Au::AudioMd_ALARM, "audio.alarm", S::Bell},
    {346, 479, 81, 271, Au::AudioMd_LANGUAGE, "audio.language", S::Globe},
};
const Area kObd[] = {{1, 239, 81, 271, SetupOBDWindow::ObdMd_CUTOFF, "obd.cutoff", S::Battery},
                     {241, 479, 81, 271, SetupOBDWindow::ObdMd_ECO, "obd.eco", S::Leaf}};
using C = SetupAddCutoff;
const Area kCutoff[] = {{1, 136, 71, 271, C::Icon_VOLT, "cutoff.volt", S::Bolt},
                        {138, 239, 71, 271, C::Icon_TIMER, "cutoff.timer", S::Timer},
                        {241, 345, 71, 271, C::Icon_EXT, "cutoff.ext", S::Power},
                        {347, 479, 71, 271, C::Icon_CABLE, "cutoff.cable", S::Battery}};
using G = SetupFuncGsensor;
// The check box overlaps the top of the left tile and must stay ahead of it: (50, 100) lies in
// both and has to give Icon_NoUseCheck.
const Area kGsensor[] = {{1, 99, 71, 129, G::Icon_NoUseCheck, "gsensor.off", S::Check},
                         {1, 239, 81, 271, G::Icon_DRIVE, nullptr, S::Car},
                         {241, 479, 81, 271, G::Icon_PARK, nullptr, S::Parking}};
const Area kSd[] = {{1, 239, 81, 271, SetupFuncSDconfig::Icon_LEFT, nullptr, S::Left},
                    {241, 479, 81, 271, SetupFuncSDconfig::Icon_RIGHT, nullptr, S::Right}};
// The motion page's band of its two sensitivity tiles; its cells lie below.
constexpr int kMotionSensTop = 71, kMotionSensBottom = 129;
const Area kMotionSens[] = {
    {1, 239, kMotionSensTop, kMotionSensBottom, SetupFuncMotion::Icon_SensFront, "motion.front", S::Camera},
    {241, 479, kMotionSensTop, kMotionSensBottom, SetupFuncMotion::Icon_SensRear, "motion.rear", S::Camera}};
// Covers the full width, including the pixels that the two tiles leave out. A tap at (240, 100) is
// in the band but on neither tile, so the two tables together tell a near miss from a tap
// elsewhere.
const Area kMotionSensBand[] = {{0, 479, kMotionSensTop, kMotionSensBottom, 0, nullptr, S::None}};
// Motion cells: columns x, rows y (bottom first), 42 x 29 each.
constexpr int kMotionX[2][4] = {{41, 86, 131, 176}, {262, 307, 352, 397}};
// Row 0 is the lowest, y 225 to 253, and row 2 the highest, y 161 to 189. Three free pixels
// separate neighbouring rows and columns.
constexpr int kMotionY[3] = {225, 193, 161};
constexpr Area cell(int i)
{
    // Undoes the numbering of motionCell(): 12 cells a side, 4 a row. Cell 17 is side 1, row 17 %
    // 12 / 4 = 1, column 17 % 4 = 1, which gives x 307 to 348, y 193 to 221. Taking i % 4 directly
    // works because 12 is a multiple of 4.
    const int side = i / 12, row = i % 12 / 4, c = i % 4;
    return {kMotionX[side][c], kMotionX[side][c] + 41, kMotionY[row], kMotionY[row] + 28, i, nullptr, S::None};
}
// Listed in number order, so a cell's position in the table equals its id.
const Area kMotionCells[] = {cell(0),  cell(1),  cell(2),  cell(3),  cell(4),  cell(5),  cell(6),  cell(7),
                             cell(8),  cell(9),  cell(10), cell(11), cell(12), cell(13), cell(14), cell(15),
                             cell(16), cell(17), cell(18), cell(19), cell(20), cell(21), cell(22), cell(23)};
constexpr Area calStripAt(int w, int h)
{
    // Measured from the right and bottom edges: 480 x 272 gives x 21 to 479, y 183 to 271.
    return {21, w - 1, h - 89, h - 1, 0, nullptr, S::Target};
}
const Area kFuncCal[] = {calStripAt(480, 272)};
// Six tiles of 74 pixels that touch without a gap: one ends at x 92 and the next starts at 93.
const Area kAdas[] = {{19, 92, 109, 182, Adas_Car, nullptr, S::Car},
                      {93, 166, 109, 182, Adas_LdwsSens, nullptr, S::Lane},
                      {167, 240, 109, 182, Adas_LdwsSpeed, nullptr, S::Gauge},
                      {241, 314, 109, 182, Adas_FcwsSens, nullptr, S::Car},
                      {315, 388, 109, 182, Adas_FcwsSpeed, nullptr, S::Gauge},
                      {389, 462, 109, 182, Adas_Fcmd, nullptr, S::Target}};
const Area kEco[] = {{101, 239, 186, 224, Eco_Left, nullptr, S::Down},
                     {241, 379, 186, 224, Eco_Right, nullptr, S::Up},
                     {142, 234, 226, 271, Eco_Used, nullptr, S::Check},
                     {236, 337, 226, 271, Eco_NotUsed, nullptr, S::Cross}};
// The spans start at x -9, so coordinates have to stay signed all the way through inArea().
const Area kEcoPointers[] = {{-9, 35, 116, 142, Eco_Pointer, nullptr, S::Up},
                             {-9, 35, 157, 180, Eco_UnecoPointer, nullptr, S::Up}};

const Area kYesNo[] = {{104, 239, 168, 216, Answer_Yes, "btn.yes", S::Check},
                       {241, 375, 168, 216, Answer_No, "btn.no", S::Cross}};
// The single button reports Answer_Yes, so code that handles a yes/no answer can treat it as
// agreement.
const Area kOk[] = {{111, 368, 64, 209, Answer_Yes, "btn.ok", S::Check}};

// Rows are 29 pixels high and 31 apart; a tap on the two pixels between them, such as y 99,
// selects nothing.
const Area kRows[] = {{119, 395, 70, 98, 0, nullptr, S::None},   {119, 395, 101, 129, 1, nullptr, S::None},
                      {119, 395, 132, 160, 2, nullptr, S::None}, {119, 395, 163, 191, 3, nullptr, S::None},
                      {119, 395, 194, 222, 4, nullptr, S::None}, {119, 395, 225, 253, 5, nullptr, S::None}};
// The skin's rectangles (X .. X + WID - 1, Y .. Y + HEI - 1); the list adds
// its touch margins to the buttons and takes the tabs without their border.
// The scroll column keeps clear of the page labels (x 402..474, y 141..183).
const Area kListButtons[] = {
    {8, 71, 8, 55, List_Back, nullptr, S::Back},       {420, 471, 60, 89, List_Min, nullptr, S::First},
    {420, 471, 100, 129, List_Down, nullptr, S::Up},    {420, 471, 194, 223, List_Up, nullptr, S::Down},
    {420, 471, 234, 263, List_Max, nullptr, S::Last},   {125, 210, 4, 63, List_Always, "list.always", S::None},
    {215, 300, 4, 63, List_Event, "list.event", S::None},    {305, 390, 4, 63, List_Motion, "list.motion", S::None},
};
using P = PlayerView;
// Buttons are 75 pixels wide with three free pixels between them.
const Area kPlayer[] = {{88, 162, 223, 271, P::Icon_REVERSED, nullptr, S::Prev},
                        {166, 240, 223, 271, P::Icon_PLAYPAUSE, nullptr, S::Play},
                        {244, 318, 223, 271, P::Icon_FORWARD, nullptr, S::Next},
                        {322, 396, 223, 271, P::Icon_BACKLIST, nullptr, S::List}};

// Summer begins at x 248, just right of the zone field, which ends at 244, so the two cannot
// compete for a tap.
const Area kTime[] = {{248, 446, 167, 193, Time_Summer, "time.summer", S::None},
                      {76, 227, 208, 271, Time_Up, nullptr, S::Up},
                      {229, 362, 208, 271, Time_Down, nullptr, S::Down},
                      {364, 479, 208, 271, Time_Save, "btn.save", S::Check}};
// TimeZoneWindow uses x0 and y0 both to place its labels and to find taps, so moving an entry
// moves both. It takes the sizes from the skin, and for AM/PM the position as well. Entries are
// looked up by index, so their order must follow the Field_ numbers.
const Area kTimeFields[] = {{107, 244, 80, 115, Field_Year, nullptr, S::None},
                             {269, 338, 80, 115, Field_Month, nullptr, S::None},
                             {367, 436, 80, 115, Field_Day, nullptr, S::None},
                             {195, 264, 123, 158, Field_Hour, nullptr, S::None},
                             {294, 363, 123, 158, Field_Min, nullptr, S::None},
                             {107, 244, 166, 201, Field_Zone, nullptr, S::None},
                             {107, 186, 123, 158, Field_AmPm, nullptr, S::None}};
// Format_Fat lies over the lower part of the SD and MicroSD tiles and has to come before them:
// (50, 230) gives Format_Fat, while (50, 100), above it, gives Format_SD.
const Area kFormatMain[] = {
    {71, 124, 1, 69, Format_Back, "btn.back", S::Back},
    {1, 69, 1, 69, Format_Home, "btn.home", S::Home},
    {6, 184, 210, 272, Format_Fat, nullptr, S::None},
    {1, 134, 81, 271, Format_SD, "format.sd", S::Card},
    {136, 239, 81, 271, Format_MicroSD, "format.microsd", S::Card},
    {241, 344, 81, 271, Format_Dual, "format.dual", S::Card},
    {346, 479, 81, 271, Format_Period, "format.period", S::Calendar},
};
// Back and Home keep the places they have on the main format page but carry ids of their own, so
// the two pages need separate handling.
const Area kFormatSelected[] = {{71, 124, 1, 69, FormatSel_Back, "btn.back", S::Back},
                                {1, 69, 1, 69, FormatSel_Home, "btn.home", S::Home},
                                {72, 239, 191, 271, FormatSel_Confirm, "btn.format", S::Card},
                                {241, 408, 191, 271, FormatSel_Cancel, "btn.cancel", S::Cross}};

// With the controls showing, Home takes the top left and the previous-page area starts below it at
// y 83.
const Area kManualShown[] = {{1, 86, 1, 81, ManualWindow::Icon_HOME, nullptr, S::Home},
                             {1, 239, 83, 271, ManualWindow::Icon_PREV, nullptr, S::Left},
                             {241, 479, 1, 271, ManualWindow::Icon_NEXT, nullptr, S::Right}};
// Without Home, the previous-page area grows up to y 1; the next-page half is the same in both
// tables.
const Area kManualHidden[] = {{1, 239, 1, 271, ManualWindow::Icon_PREV, nullptr, S::Left},
                              {241, 479, 1, 271, ManualWindow::Icon_NEXT, nullptr, S::Right}};
const Area kVolt[] = {{101, 379, 204, 271, 0, "btn.save", S::Check}};
const Area kKsMain[] = {{1, 239, 81, 271, Ks_Integrity, "ks.integrity", S::Shield},
                        {241, 479, 81, 271, Ks_Deletion, "ks.deletion", S::Warning}};
// The ids 0 to 2 are plain numbers, in the same always, event, motion order as the tabs of the
// list tables.
const Area kKsDel[] = {{1, 187, 81, 271, 0, "list.always", S::Film},
                       {189, 292, 81, 271, 1, "list.event", S::Warning},
                       {294, 479, 81, 271, 2, "list.motion", S::Target}};
// KsList_Down is the upper of the two step buttons and carries the up arrow, KsList_Up the lower
// with the down arrow, so go by the id and not by the picture. The tabs end at y 93, directly
// above the first row at 94.
const Area kKsList[] = {
    {16, 72, 1, 55, KsList_Back, nullptr, S::Back},       {413, 479, 57, 97, KsList_Min, nullptr, S::First},
    {413, 479, 99, 134, KsList_Down, nullptr, S::Up},      {413, 479, 191, 223, KsList_Up, nullptr, S::Down},
    {413, 479, 225, 268, KsList_Max, nullptr, S::Last},    {32, 146, 61, 93, KsList_A, "list.always", S::None},
    {149, 263, 61, 93, KsList_E, "list.event", S::None},  {266, 395, 61, 93, KsList_M, "list.motion", S::None},
};
// Six rows, 25 pixels high and 27 apart, ending at x 395 and so clear of the scroll buttons that
// start at 413.
const Area kKsRows[] = {{32, 395, 94, 118, 0, nullptr, S::None},  {32, 395, 121, 145, 1, nullptr, S::None},
                        {32, 395, 148, 172, 2, nullptr, S::None}, {32, 395, 175, 199, 3, nullptr, S::None},
                        {32, 395, 202, 226, 4, nullptr, S::None}, {32, 395, 229, 253, 5, nullptr, S::None}};

} // namespace

bool inArea(const Area &a, int x, int y)
{
    // All four bounds belong to the area, so its width is x1 - x0 + 1.
    return x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1;
}

Area liveBand(LiveBand b, int panelHeight)
{
    // For a panel of another height; the liveBands table is fixed at 272.
    return bandAt(b, panelHeight);
}

Area funcCalStripAt(int panelWidth, int panelHeight)
{
    return calStripAt(panelWidth, panelHeight);
}

int motionCell(bool rear, int row, int col)
{
    // The front cells are 0 to 11 and the rear ones 12 to 23, with row 0 at the bottom: rear, row
    // 1, column 1 gives 12 + 4 + 1 = 17. The arguments are not checked, so row must be 0 to 2 and
    // col 0 to 3.
    return (rear ? 12 : 0) + 4 * row + col;
}

int hit(const Table &t, int x, int y)
{
    // Returns the entry's id, not its position. As -1 stands for a miss, ids in a table must not
    // be negative. An empty table simply misses.
    for (int i = 0; i < t.count; i++)
        if (inArea(t.areas[i], x, y))
            return t.areas[i].id;
    return -1;
}

// Const objects at namespace level are private to their source file unless declared extern first,
// so a table used elsewhere needs its declaration in the header as well as a line here.
const Table live = table(kLive);
const Table liveFormatAlarm = table(kAlarm);
const Table livePopupClose = table(kPopupClose);
const Table liveAutoFormat = table(kStrip);
const Table liveScreenCal = table(kScreenCal);
const Table liveBands = table(kLiveBands);
// A complete menu takes two searches: the common tiles, then whichever variant matches the tiles
// on display.
const Table menuA = table(kMenuA), menuA_KS = table(kMenuA_KS), menuA_OBD = table(kMenuA_OBD),
            menuA_None = table(kMenuA_None);
const Table menuB = table(kMenuB), menuB_KS = table(kMenuB_KS), menuB_OBD = table(kMenuB_OBD),
            menuB_None = table(kMenuB_None);
const Table corners = table(kCorners);
const Table setupHub = table(kHub);
const Table setupColumns = table(kColumns);
const Table videoColumns = table(kVideo), funcColumns = table(kFunc), lcdColumns = table(kLcd),
            addColumns = table(kAdd);
const Table audioItems = table(kAudio), obdItems = table(kObd), cutoffItems = table(kCutoff),
            gsensorItems = table(kGsensor), sdHalves = table(kSd), motionSens = table(kMotionSens),
            motionSensBand = table(kMotionSensBand);
// Left edges for drawing, 88 apart, kept apart from the touch bounds: the first picture starts at
// x 20 although its column answers from x 1.
const int rowPictureX[5] = {20, 108, 196, 284, 372};
const Table motionCells = table(kMotionCells);
const Table funcCalStrip = table(kFuncCal);
const Table adasTiles = table(kAdas);
const Table ecoItems = table(kEco), ecoPointers = table(kEcoPointers);
const Table timeFields = table(kTimeFields);
const Table ksDelFolders = table(kKsDel);
const Table popupYesNo = table(kYesNo);
const Table popupOk = table(kOk);
const Table listRows = table(kRows);
const Table listButtons = table(kListButtons);
const Table playerButtons = table(kPlayer);
const Table timeButtons = table(kTime);
const Table formatMain = table(kFormatMain);
const Table formatSelected = table(kFormatSelected);
const Table manualShown = table(kManualShown), manualHidden = table(kManualHidden);
const Table voltSave = table(kVolt);
const Table ksMain = table(kKsMain);
const Table ksListButtons = table(kKsList), ksRows = table(kKsRows);

const Table *named(const char *name)
{
    // Built on the first call and kept. Entries are pointers to the tables above, so a caller gets
    // the same object that the screens use.
    static const struct {
        const char *name;
        const Table *table;
    } kNames[] = {
        {"live", &live},
        {"liveFormatAlarm", &liveFormatAlarm},
        {"livePopupClose", &livePopupClose},
        {"liveAutoFormat", &liveAutoFormat},
        {"liveScreenCal", &liveScreenCal},
        {"liveBands", &liveBands},
        {"menuA", &menuA},
        {"menuA_KS", &menuA_KS},
        {"menuA_OBD", &menuA_OBD},
        {"menuA_None", &menuA_None},
        {"menuB", &menuB},
        {"menuB_KS", &menuB_KS},
        {"menuB_OBD", &menuB_OBD},
        {"menuB_None", &menuB_None},
        {"corners", &corners},
        {"setupHub", &setupHub},
        {"setupColumns", &setupColumns},
        {"videoColumns", &videoColumns},
        {"funcColumns", &funcColumns},
        {"lcdColumns", &lcdColumns},
        {"addColumns", &addColumns},
        {"audioItems", &audioItems},
        {"obdItems", &obdItems},
        {"cutoffItems", &cutoffItems},
        {"gsensorItems", &gsensorItems},
        {"sdHalves", &sdHalves},
        {"motionSens", &motionSens},
        {"motionSensBand", &motionSensBand},
        {"motionCells", &motionCells},
        {"funcCalStrip", &funcCalStrip},
        {"adasTiles", &adasTiles},
        {"ecoItems", &ecoItems},
        {"ecoPointers", &ecoPointers},
        {"timeFields", &timeFields},
        {"ksDelFolders", &ksDelFolders},
        {"popupYesNo", &popupYesNo},
        {"popupOk", &popupOk},
        {"listRows", &listRows},
        {"listButtons", &listButtons},
        {"playerButtons", &playerButtons},
        {"timeButtons", &timeButtons},
        {"formatMain", &formatMain},
        {"formatSelected", &formatSelected},
        {"manualShown", &manualShown},
        {"manualHidden", &manualHidden},
        {"voltSave", &voltSave},
        {"ksMain", &ksMain},
        {"ksListButtons", &ksListButtons},
        {"ksRows", &ksRows},
    };
    // The comparison is exact, including case, and name must not be null because strcmp reads it.
    // An unknown name gives null, as does a new table until it is added to the list.
    for (const auto &n : kNames)
        if (strcmp(n.name, name) == 0)
            return n.table;
    return nullptr;
}

} // namespace touch
