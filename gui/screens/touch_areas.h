// Where the screens take their touches, in the 480 x 272 touch space, and
// how the skin shows each place: the words on it (a key of the skin's word
// table) and its symbol. The screens hit-test these tables and the skin
// generator draws its buttons from them, so a button drawn is a button that
// answers. Places the skin file itself positions (the clip list's buttons
// and tabs, the player's play button) are the generator's values for those
// keys, which the screens then read back from the skin.
#pragma once

namespace touch
{

// What a place shows besides its words.
enum class Sym {
    None,
    Camera,
    List,
    Gear,
    Clock,
    Book,
    Card,
    Wifi,
    Gps,
    Battery,
    Lock,
    Left,
    Right,
    Up,
    Down,
    First,
    Last,
    Play,
    Pause,
    Prev,
    Next,
    Back,
    Home,
    Check,
    Cross,
    Mic,
    Speaker,
    Sun,
    Moon,
    Screen,
    Car,
    Engine,
    Tyre,
    Shield,
    Grid,
    Bell,
    Target,
    Film,
    Flip,
    Power,
    Reset,
    Led,
    Timer,
    Bolt,
    Globe,
    Gauge,
    Leaf,
    Pip,
    Parking,
    Warning,
    Calendar,
    Lane,
};

// One place: inclusive ranges x0..x1, y0..y1, what it stands for in its
// screen, and how the skin draws it.
struct Area {
    int x0, x1, y0, y1;
    int id;
    const char *words;
    Sym sym;
};

struct Table {
    const Area *areas;
    int count;
    const Area &operator[](int i) const { return areas[i]; }
};

bool inArea(const Area &a, int x, int y);
// A table by its name below ("menuA", "corners" ...), or null.
const Table *named(const char *name);
// The id of the first place of t holding (x, y), or -1.
int hit(const Table &t, int x, int y);

// Live view (MainWindow's touch areas), in this order.
enum LivePlace { Live_Menu, Live_Wifi };
extern const Table live;
// The format-alarm popup: format now, close.
enum AlarmPlace { Alarm_Format, Alarm_Close };
extern const Table liveFormatAlarm;
// The OBD-error and no-microSD popups: one place closes them.
extern const Table livePopupClose;
// The automatic-format notice's strip: format now, not now, later.
enum StripPlace { Strip_Format, Strip_Cancel, Strip_Later };
extern const Table liveAutoFormat;
// The screen-position calibration: four arrows and done.
extern const Table liveScreenCal;
// The side bands of the live view's icons (x 1..99 on the left, 373..479 on
// the right), which follow the panel's height; liveBands holds them for the
// 272-line panel the skin is drawn for.
enum LiveBand { Band_Adas, Band_Eco, Band_Safe, Band_Obd, Band_Tpms };
Area liveBand(LiveBand b, int panelHeight);
extern const Table liveBands;

// Main menu, layout A (boxes 1 and 2 swap tiles for the second brand) and
// layout B, with the rows that follow the KS C 5078 and OBD flags.
extern const Table menuA, menuA_KS, menuA_OBD, menuA_None;
extern const Table menuB, menuB_KS, menuB_OBD, menuB_None;

// The back and home corners of the setup pages and the pages like them.
enum Corner { Corner_Back = 1, Corner_Home = 2 };
extern const Table corners;
// The setup hub's six tiles.
extern const Table setupHub;
// The five-tile item row (y 81..271) and what each setup page puts in it;
// a page's own place is where its tile answers within the row (the more
// settings' rear LED stops short of the row's foot).
extern const Table setupColumns;
extern const Table videoColumns, funcColumns, lcdColumns, addColumns;
enum AddColumn { Add_Cutoff, Add_Led, Add_RearLed, Add_RearPark, Add_Factory };
// x of the value picture over each tile of the five-tile row.
extern const int rowPictureX[5];
// Items of the pages with their own rows.
extern const Table audioItems, obdItems, cutoffItems, gsensorItems, sdHalves, motionSens;
// The motion page's band of its sensitivity tiles, across the panel: a
// touch in it is a tile's or nothing, one below it a cell's.
extern const Table motionSensBand;
// The motion page's cells: front then rear, each row by row from the bottom
// (row 0) and column by column from the left; the id is the index.
extern const Table motionCells;
int motionCell(bool rear, int row, int col);
// The function page's calibration strip, along the panel's foot; the table
// holds it for the 480 x 272 panel.
Area funcCalStripAt(int panelWidth, int panelHeight);
extern const Table funcCalStrip;
// The ADAS page's six value pictures (car, LDWS sensitivity and speed, FCWS
// sensitivity and speed, FCMD); the page takes each tile's touch from its
// picture down to the panel's foot.
enum AdasTile { Adas_Car, Adas_LdwsSens, Adas_LdwsSpeed, Adas_FcwsSens, Adas_FcwsSpeed, Adas_Fcmd };
extern const Table adasTiles;
// The eco page: the arrows and the two answers of its check; and the
// pointer bands, x relative to the pointer's place.
enum EcoItem { Eco_Left, Eco_Right, Eco_Used, Eco_NotUsed, Eco_Pointer, Eco_UnecoPointer };
extern const Table ecoItems, ecoPointers;
// The two answers of a question popup (yes, no) and the one of a notice.
enum Answer { Answer_Yes = 1, Answer_No = 2 };
extern const Table popupYesNo;
extern const Table popupOk;

// Clip list: the rows, the buttons and the tabs (the skin positions these).
extern const Table listRows;
enum ListButton { List_Back, List_Min, List_Down, List_Up, List_Max, List_Always, List_Event, List_Motion };
extern const Table listButtons;
// Player: previous, play/pause, next, back to the list (PlayerView's icons).
extern const Table playerButtons;

// Time setting: summer time, up, down, save.
enum TimeButton { Time_Summer, Time_Up, Time_Down, Time_Save };
extern const Table timeButtons;
// Its fields as drawn with the generated skin's boxes (year, month, day,
// hour, minute, time zone, AM/PM): the screen puts each field at its box's
// origin and takes touches inside the skin's box size.
enum TimeField { Field_Year, Field_Month, Field_Day, Field_Hour, Field_Min, Field_Zone, Field_AmPm };
extern const Table timeFields;
// Format menu: the main page, the question page and the result.
enum FormatMain { Format_Back, Format_Home, Format_Fat, Format_SD, Format_MicroSD, Format_Dual, Format_Period };
extern const Table formatMain;
enum FormatSelected { FormatSel_Back, FormatSel_Home, FormatSel_Confirm, FormatSel_Cancel };
extern const Table formatSelected;

// Manual viewer (ManualWindow's icons), with its menu shown and hidden.
extern const Table manualShown, manualHidden;
// Voltage correction: save.
extern const Table voltSave;
// KS C 5078: the main page's two checks.
enum KsMain { Ks_Integrity, Ks_Deletion };
extern const Table ksMain;
// Its deletion page's three folders (always, event, motion).
extern const Table ksDelFolders;
// Its integrity page: back, the scroll column, the folder tabs, the rows.
enum KsList { KsList_Back = 100, KsList_Min, KsList_Down, KsList_Up, KsList_Max, KsList_A, KsList_E, KsList_M };
extern const Table ksListButtons, ksRows;

} // namespace touch
