// The skin of dashgui: element records, the skin records every screen draws
// from, their loaders (GetConfig and one per screen), the path globals and
// toUniString. The records are filled from "/opt/cbb/config.ini" on the GUI
// thread only; screens read them and never write them.
#pragma once

#include <QImage>
#include <QString>

// ---------------------------------------------------------------- elements

struct Img_Config {
    // A path as the skin file gives it, not a loaded picture: skinImage() resolves and decodes it,
    // and an empty string yields a null image.
    QString img;
};

// A picture with a position but no size, loaded as three rows (img, X, Y) by the IMAGE macro.
// Image_Config further down differs in letter case alone and is an unrelated menu record.
struct IMAGE_Config {
    QString img;
    int X = 0;
    int Y = 0;
};

// Member order X, WID, Y, HEI (the keys are read in this order too).
struct ICON_Config {
    QString img;
    int X = 0;
    int WID = 0;
    int Y = 0;
    int HEI = 0;
};

// A picture with a size but no position: the skin has no X or Y for these, so a screen has to take
// the place from somewhere else.
struct LABEL_Config {
    QString img;
    int WID = 0;
    int HEI = 0;
};

// Two pictures that share one rectangle. The skin therefore cannot move or resize the pressed and
// released pictures separately.
struct DUALICON_Config {
    QString imgDown;
    QString imgUp;
    int X = 0;
    int WID = 0;
    int Y = 0;
    int HEI = 0;
};

// Four pictures over one shared rectangle. The loader reads each Dis path before its En path,
// which is harmless because every row points at its own member rather than relying on the order
// here.
struct AMPM_Config {
    QString imgAmEn;
    QString imgAmDis;
    QString imgPmEn;
    QString imgPmDis;
    int X = 0;
    int WID = 0;
    int Y = 0;
    int HEI = 0;
};

// Plain ints because a table row can point at an int or a QString and nothing narrower. Before
// loading, the three zeros make black.
struct Color {
    int r = 0;
    int g = 0;
    int b = 0;
};

// ---------------------------------------------------------------- system

struct Color_Config {
    Color Trans;
    Color Bg;
    Color PreviewText;
};

// These hold the file's size with targetSize already added: a 20 in the skin is stored as 24 once
// the increment is 4. A screen that added targetSize again would count it twice.
struct FontSize_Config {
    int Default = 0;
    int PreviewUser = 0;
    int PreviewDebug = 0;
    int List = 0;
};

struct Font_Config {
    QString Family;
    FontSize_Config Size;
};

struct Lcd_Config {
    int Width = 0;
    int Height = 0;
};

// Has no loader of its own. GetSysConfig fills it from the "homemenu" group, along with the
// colours, the font and the LCD size.
struct HomeMenu_Config {
    Img_Config Bg, Format, Bg_Plover, Format_Plover, Bg_KS, Bg_Plover_KS, BgTovi, BgTovi_KS;
};

// ---------------------------------------------------------------- live view

struct PreviewMd_Config {
    Img_Config Bg, Grid_X, Grid_Y;
    // ViewStatus is the one icon whose rows are split in the table: its image comes first, then
    // the two paths below, then its rectangle.
    ICON_Config Home, ViewStatus;
    // Alternative pictures for ViewStatus, kept as bare paths. The skin gives them no rectangle of
    // their own, just the one in ViewStatus.
    QString ViewStatus_Rear;
    QString ViewStatus_Pip;
    Img_Config ParkingNoti, NotiBar, Preview_mSD, OBDerror_Popup, Mic_On, Mic_Off, Format_Alarm,
        FormatAlarm_Popup, AutoFormatNoti, OBD, Wifi_On, Wifi_Off, Wifi_Err, Zoom_Cal, Screen_Cal, LdwsL_En,
        LdwsL_Dis, LdwsR_En, LdwsR_Dis, ADAS_BG, ADAS_LDWS;
    // The member names from here on double as key names: ONGPS_R_1 is read from
    // "preview/ONGPS_R_1.img". Renaming a member changes the key that is looked up, so the skin
    // file would have to change with it.
    Img_Config ONGPS_R_1, ONGPS_R_2, ONGPS_R_3, ONGPS_R_4, ONGPS_R_5;
    // ONGPS_3_0 stands at a different place here than in the loader table. That does no harm,
    // since rows address members by name.
    Img_Config ONGPS_1_0, ONGPS_1_2, ONGPS_1_12, ONGPS_7_0, ONGPS_3_0, ONGPS_10_0, ONGPS_2_0, ONGPS_46_0,
        ONGPS_1_18, ONGPS_4_0, ONGPS_4_4, ONGPS_49_0, ONGPS_6_0, ONGPS_6_6, ONGPS_5_0, ONGPS_1_17;
    Img_Config ONGPS_L_30, ONGPS_L_40, ONGPS_L_50, ONGPS_L_60, ONGPS_L_70, ONGPS_L_80, ONGPS_L_90, ONGPS_L_100,
        ONGPS_L_110;
    Img_Config ONGPS_s_30, ONGPS_s_40, ONGPS_s_50, ONGPS_s_60, ONGPS_s_70, ONGPS_s_80, ONGPS_s_90, ONGPS_s_100,
        ONGPS_s_110;
    Img_Config SafeOn, SafeMd, SafeOff, EcoHigh, EcoMid, EcoLow, EcoOff, ADAS_yellow, ADAS_red;
};

// ---------------------------------------------------------------- time setting

struct TimeMd_Config {
    Img_Config Bg;
    // Box1 and Box2 get a size but no position from the skin, unlike Check and Save, which get a
    // full rectangle.
    LABEL_Config Box1, Box2;
    ICON_Config Check, Save;
    AMPM_Config AMPM;
    Img_Config Popup;
};

// ---------------------------------------------------------------- playback

struct PlayListMd_Config {
    // A bare QString where other screens use Img_Config, because its key "playlist/list.bg"
    // carries no ".img" ending.
    QString Bg;
    DUALICON_Config Always, Event, Motion;
    LABEL_Config Front, Rear;
    ICON_Config Back, Scroll_DownMin, Scroll_Down, Scroll_Up, Scroll_UpMax, SelectBar;
};

// The skin sets a width and height for FilenameBoard alone. The boards and buttons of type
// IMAGE_Config get a position, and Bar and ErrBg get just a picture.
struct PlayerMd_Config {
    ICON_Config FilenameBoard;
    IMAGE_Config ControlBoard, Pause_n, Play_n;
    Img_Config Bar, ErrBg;
};

// ---------------------------------------------------------------- status screens

struct Update_Config {
    Img_Config Start, Success, Fail;
};

// Filled by GetTestConfig from the "test" group; no loader or group carries this record's name.
struct VoltCorrection_Config {
    Img_Config Bg, Error, Success;
};

struct Manual_Config {
    Img_Config Home, Page, Warning;
};

// Two parallel sets of four states, one with the SdFormat prefix and one with mSdFormat. A state
// added to one set needs its own row in the table as well as a member here.
struct ForcedFormat_Config {
    Img_Config SdFormat_Ready, SdFormat_Start, SdFormat_End, SdFormat_Failed, mSdFormat_Ready, mSdFormat_Start,
        mSdFormat_End, mSdFormat_Failed;
};

struct KSC5078_Config {
    Img_Config HomeBack, MainTitle, MainMenu, Fal_Bg, Fal_A_Down, Fal_A_Up, Fal_E_Down, Fal_E_Up, Fal_M_Down,
        Fal_M_Up, Fal_Icon_Success, Fal_Icon_Fail, Fal_Icon_Invalid, Fal_Popup_Start, Fal_Popup_Truth,
        Fal_Popup_False, Fal_Popup_Impossible, Del_Popup_Start, Del_Popup_Truth, Del_Popup_False,
        Del_Popup_Impossible, Del_Title, Del_Menu, Del_NoEvent, Del_Icon_Truth, Del_Icon_False, Del_Icon_Impossible;
};

// The keys are shorter than the members and have a prefix: FrontLeft is read from
// "tpms/TPMS_FL.img". Renaming a member here therefore leaves its key unchanged.
struct TPMS_Config {
    Img_Config Enable, Disable, HomeBack, Title, Battery, Menu, FrontLeft, FrontRight, RearLeft, RearRight;
};

// ---------------------------------------------------------------- shared

struct Common_Config {
    Img_Config SetupBg, cGauge3, cGauge6, cBlock, cNavi01, cNone, cUserset, cStep1, cStep2, cStep3, cStep4, cStep5,
        cNavi;
    LABEL_Config cInputBox, cInputBox02;
};

// ViewBg is the one popup picture with a position from the skin. MicroSDinsert is read under a
// different name, "popup/InsertMSD.img".
struct Popup_Config {
    Img_Config Bg;
    IMAGE_Config ViewBg;
    Img_Config RecStart, RecStop, PlayError, PlayLast, PlayFirst, RearCamInsert, RearCamRemoved, RearCamError,
        SDremoved, MicroSDremoved, LowPower, noSDcard, noMSDcard, TempStart, TempStop, MicroSDinsert,
        SystemError_Front, SystemError_Rear;
};

// ---------------------------------------------------------------- OBD view

struct OBDMd_Config {
    Img_Config Bg, Light, Left_On, Left_Off, Right_On, Right_Off, Eco_On, Eco_Off;
    // These six pictures carry a position, while the rest of the record is images without
    // coordinates.
    IMAGE_Config Break_On, Break_Off, Handle_Center, Handle_Left, Handle_Right, Handle_Off;
    Img_Config L1, L2, L3, L4, L5, L6, L7, L8;
    // Pairs by suffix, _n and _s, for each of four letters. Both pictures of a pair are separate
    // keys, so each can be missing on its own and then has no usable path.
    Img_Config D_n, D_s, N_n, N_s, P_n, P_s, R_n, R_s;
    // Engine-speed dial: segment n filled to m quarters.
    Img_Config R1_1, R1_2, R1_3, R1_4, R2_1, R2_2, R2_3, R2_4, R3_1, R3_2, R3_3, R3_4, R4_1, R4_2, R4_3, R4_4,
        R5_1, R5_2, R5_3, R5_4, R6_1, R6_2, R6_3, R6_4, R7_1, R7_2, R7_3, R7_4, R8_1, R8_2, R8_3, R8_4, R9_1, R9_2,
        R9_3, R9_4, R10_1, R10_2, R10_3, R10_4, R11_1, R11_2, R11_3, R11_4, R12_1, R12_2, R12_3, R12_4, R13_1,
        R13_2, R13_3, R13_4, R14_1, R14_2, R14_3, R14_4, R15_1, R15_2, R15_3, R15_4;
    // Vehicle-speed dial.
    Img_Config S1_1, S1_2, S1_3, S1_4, S2_1, S2_2, S2_3, S2_4, S3_1, S3_2, S3_3, S3_4, S4_1, S4_2, S4_3, S4_4,
        S5_1, S5_2, S5_3, S5_4, S6_1, S6_2, S6_3, S6_4, S7_1, S7_2, S7_3, S7_4, S8_1, S8_2, S8_3, S8_4, S9_1, S9_2,
        S9_3, S9_4, S10_1, S10_2, S10_3, S10_4, S11_1, S11_2, S11_3, S11_4, S12_1, S12_2, S12_3, S12_4, S13_1,
        S13_2, S13_3, S13_4;
};

// ---------------------------------------------------------------- setup screens

struct SetupMain_Config {
    IMAGE_Config BackHome, Menu, Menu2, Title;
};

struct SetupLcd_Main {
    IMAGE_Config Menu, Title;
};
struct SetupLcd_AutoOff {
    Img_Config Alway, s15, s30, s60;
};
struct SetupLcd_LBright {
    Img_Config Light, Usual, Dark;
};
struct SetupLcd_NightLCD {
    Img_Config On, Off;
};
// Two sets, Dis_ and En_, of the same three choices. A new choice needs a picture in both.
struct SetupLcd_Screen {
    Img_Config Dis_Off, Dis_OnDefault, Dis_OnUser, En_Off, En_OnDefault, En_OnUser;
};
// Menu has a position. Pointer and Popup have none in the skin, so their place cannot be changed
// there.
struct SetupLcd_Tscal {
    IMAGE_Config Menu;
    Img_Config Pointer, Popup;
};
// The nesting is part of the keys: Screen.Dis_Off is read from "setuplcd/Screen.Dis_Off.img".
// AutoOff is the exception, as its keys are written out with the spelling "Autooff".
struct SetupLcd_Config {
    SetupLcd_Main Main;
    SetupLcd_AutoOff AutoOff;
    SetupLcd_LBright LBright;
    SetupLcd_NightLCD NightLCD;
    SetupLcd_Screen Screen;
    SetupLcd_Tscal Tscal;
};

struct SetupObd_Main {
    IMAGE_Config Menu, Title;
    Img_Config Volt_115V, Volt_116V, Volt_117V, Volt_118V, Volt_119V, Volt_120V, Volt_121V, Volt_122V, Volt_123V,
        Volt_124V;
};
// Title, Menu, Up, Down and Checkbox have positions from the skin. Check02 has a size instead.
struct SetupObd_Eco {
    IMAGE_Config Menu, Title, Up, Down;
    Img_Config blue_n, blue_s, Uneco_c;
    IMAGE_Config Checkbox;
    LABEL_Config Check02;
};
struct SetupObd_Config {
    SetupObd_Main Main;
    SetupObd_Eco Eco;
};

struct SetupAdas_Main {
    // Only the images of these two are loaded. Their X and Y stay at the default 0, so they must
    // not be used to place anything.
    IMAGE_Config Menu, Title;
    // The odd spelling SensDIs is copied into the key. Tidying it here would look up a key that
    // the skin file does not have under that spelling.
    Img_Config Car_Bus, Car_Sedan, Car_SUV, LDWS_SensDIs, LDWS_Sens1, LDWS_Sens2, LDWS_Sens3, LDWS_Speed_Off,
        LDWS_Speed_50, LDWS_Speed_60, LDWS_Speed_70, LDWS_Speed_80, LDWS_Speed_90, LDWS_Speed_100, FCWS_SensDIs,
        FCWS_Sens1, FCWS_Sens2, FCWS_Sens3, FCWS_Speed_Off, FCWS_Speed_30, FCWS_Speed_50, FCWS_Speed_70,
        FCWS_Speed_90, FCMD_ON, FCMD_OFF;
};
struct SetupAdas_Config {
    SetupAdas_Main Main;
};

struct SetupAudio_Main {
    IMAGE_Config Menu, Title;
    Img_Config Mic_0, Mic_1, Mic_2, Mic_3, Spk_0, Spk_1, Spk_2, Spk_3, Alarm_Noused, Alarm_Used, Lang_Korean,
        Lang_English, Lang_Chinese, Lang_Arabic, Lang_Russian, Lang_French, Lang_Spanish, Lang_Japanese, Lang_Thai,
        Lang_Indonesia, Lang_Vietnamese, Lang_Mongolian, Lang_Spanish_America, Lang_German, Lang_Turkish,
        Lang_Italian, Lang_Hindi, Lang_Cantonese, Lang_Czech, Lang_Portuguese, Lang_Malaysia, Lang_Korean_dis;
};
struct SetupAudio_Config {
    SetupAudio_Main Main;
};

struct SetupVideo_Main {
    IMAGE_Config Menu, Title;
    Img_Config FQuality_1, FQuality_2, FQuality_3, RQuality_0, RQuality_1, RQuality_2, RQuality_3, FQuality_3Q,
        RQuality_3Q, FBright_1, FBright_2, FBright_3, FBright_4, FBright_5, RBright_0, RBright_1, RBright_2,
        RBright_3, RBright_4, RBright_5, Reverse_0, Reverse_Off, Reverse_On;
};
// The Plover variants of the video screen's pictures. Menu_Plover is read from
// "setupvideo/MainPlover.Video_Menu_Plover", while the other members use their own names as keys.
struct SetupVideo_MainPlover {
    IMAGE_Config Menu_Plover;
    Img_Config FQuality_Plover_1, FQuality_Plover_2, FQuality_Plover_3, RQuality_Plover_0, RQuality_Plover_1,
        RQuality_Plover_2, RQuality_Plover_3, FBright_Plover_1, FBright_Plover_2, FBright_Plover_3,
        FBright_Plover_4, FBright_Plover_5;
};
struct SetupVideo_Config {
    SetupVideo_Main Main;
    SetupVideo_MainPlover MainPlover;
};

struct SetupFunc_Main {
    // The loader reads X and Y for Title and Menu but just the image for MenuTovi, whose own
    // coordinates stay 0.
    IMAGE_Config Title, Menu, MenuTovi;
    Img_Config AutoPark_0, AutoPark_1, AutoPark_2, AutoPark_3, AutoPark_4, AutoPark_5, AutoPark_30s, AutoPark_1m,
        AutoPark_2m, PipArea_0, PipArea_1, PipArea_2, PipArea_3, PipArea_Dis, PreEvent_En, PreEvent_Dis,
        SAdas_FCMD_SET;
};
struct SetupFunc_Gsensor {
    IMAGE_Config Title, Drive, Park, Check;
};
struct SetupFunc_SDconfig {
    IMAGE_Config Title, Menu;
    Img_Config Apointer_n, Apointer_s, Epointer_n, Epointer_s, ProcAlwa_l, ProcAlwa_c, ProcMotn_c, ProcEvnt_c,
        ProcEvnt_r, SDReqFormat;
};
struct SetupFunc_Motion {
    IMAGE_Config Title;
    Img_Config Menu_En, Menu_Dis, Front_0, Front_1, Front_2, Front_3, Front_4, Front_5, Rear_0, Rear_1, Rear_2,
        Rear_3, Rear_4, Rear_5, Check_Dis, Check_En;
};
struct SetupFunc_Config {
    SetupFunc_Main Main;
    SetupFunc_Gsensor Gsensor;
    SetupFunc_SDconfig SD;
    SetupFunc_Motion Motion;
};

struct SetupAdd_Main {
    IMAGE_Config Title;
    Img_Config Menu, Cutoff_En, Cutoff_Disable, LED_On, LED_Off, rearLED_On, rearLED_Off, UseRear_On, UseRear_Off,
        UseRear_Dis, UseRear_Popup, Factory, Factory_Popup, ExtrearLED_On, RExtEventOn, RExtEventOff, RExtMotionOn,
        RExtMotionOff;
};
struct SetupAdd_MainPlover {
    Img_Config Menu_Plover, Cutoff_En_Plover, Cutoff_Disable_Plover, LED_On_Plover, LED_Off_Plover,
        UseRear_On_Plover, UseRear_Off_Plover, UseRear_Dis_Plover, Factory_Plover;
};
// Each choice has an _n and an _s picture. The VOLT macro builds the member names from the number,
// so 115 must exist as both V115_n and V115_s or the table does not compile.
struct AddCutoff_Volt {
    Img_Config Menu_n, Menu_s, NoUse_n, NoUse_s, Auto_En, Auto_Dis, ExPwr10v_En, ExPwr10v_Dis, ExPwr10v_Noti;
    Img_Config V115_n, V115_s, V116_n, V116_s, V117_n, V117_s, V118_n, V118_s, V119_n, V119_s, V120_n, V120_s,
        V121_n, V121_s, V122_n, V122_s, V123_n, V123_s, V124_n, V124_s;
};
// Same pairing as the voltages, with an h before the number because a member cannot start with a
// digit. The HOURS macro relies on that form.
struct AddCutoff_Timer {
    Img_Config Menu_n, Menu_s, NoUse_n, NoUse_s, h12_n, h12_s, h24_n, h24_s, h36_n, h36_s, h48_n, h48_s, h3_n, h3_s,
        h6_n, h6_s, h9_n, h9_s;
};
struct AddCutoff_Ext {
    Img_Config Menu, NoUsed, Used;
};
// Keys and members differ here: V0_1 is read from "setupadd/Cutoff.Cable_1v.img".
struct AddCutoff_CableLoss {
    Img_Config Menu, Off, V0_1, V0_2, V0_3, V0_4, V0_5, V0_6;
};
// The inner records group the members for the code alone. In the skin file all of them except
// Title sit directly under "setupadd/Cutoff.", with no Volt or Timer level.
struct SetupAdd_Cutoff {
    IMAGE_Config Title;
    AddCutoff_Volt Volt;
    AddCutoff_Timer Timer;
    AddCutoff_Ext Ext;
    AddCutoff_CableLoss CableLoss;
};
struct SetupAdd_Config {
    SetupAdd_Main Main;
    SetupAdd_MainPlover MainPlover;
    SetupAdd_Cutoff Cutoff;
};

// ---------------------------------------------------------------- format, screen saver

struct MenuFormat_Config {
    // The names and keys in this record often differ, for instance SD_Bg against "menuformat/SDBg"
    // and SelMenu against "menuformat/Menu", so check the table before assuming a key.
    Img_Config Starting, Success, Failed, SD_Bg, MicroSD_Bg;
    IMAGE_Config Title, BackHome, SelMenu;
    ICON_Config SelSD, SelMicroSD;
    Img_Config microStarting, microSuccess, microFailed, AccOff, Dual_Bg;
    IMAGE_Config SelDual;
    Img_Config DualStarting, DualSuccess, DualFailed;
    Img_Config AutoFormat_0, AutoFormat_1, AutoFormat_2, AutoFormat_3, AutoFormat_4, AutoFormat_8, AutoFormat_16,
        AutoFormat_32;
    Img_Config exFat_En, exFat_Dis, exFat_Text;
};

struct ScreenSaver_Config {
    Img_Config Bg, Am_k, Pm_k, Am_e, Pm_e, Mon, Tue, Wed, Thu, Fri, Sat, Sun;
    IMAGE_Config DayLabel, HourMin;
    Img_Config Kph, Mph;
};

// ---------------------------------------------------------------- menu records (widgets, clip list)

struct Text_Config {
    // The records from here to Menu_Config are not filled by the skin tables.
    int Size = 0;
    QString String;
    QString ValueString[5];
    QString Bg;
};

struct Button_Config {
    QString PressImage;
    QString ReleaseImage;
};

// The array has room for five pictures, so NumOfImage must stay within 0..5; a larger count would
// lead a loop past the end.
struct Image_Config {
    int NumOfImage = 0;
    QString ValueKey;
    int Value = 0;
    Button_Config Image[5];
};

// Declared early because an item points to a menu while a menu holds its items by value. A pointer
// breaks that circle, where a member by value would not compile.
struct Menu_Config;

struct Item_Config {
    Image_Config Image;
    Text_Config Text;
    QString SubId;
    QString Func;
    Menu_Config *SubMenu = nullptr; // not owned
};

struct Title_Config {
    QString Image;
    Text_Config Text;
};

enum List_Order { ORDER_OLDTIME = 0, ORDER_NEWTIME = 1 };

// Copying a menu copies all ten items and their strings, but each SubMenu pointer still leads to
// the same submenu as in the source.
struct Menu_Config {
    QString Id;
    List_Order ListOrder = ORDER_OLDTIME;
    int Type = 0;
    QString ParentId;
    Title_Config Title;
    QString SoftKey[2];
    // Entries in use in Item, from index 0. It must not exceed the array's ten.
    int NumOfItem = 0;
    QString ItemBg;
    Item_Config Item[10];
};

// ---------------------------------------------------------------- globals

extern Color_Config gColor;
extern Font_Config gFont;
extern Lcd_Config gLcd;
extern HomeMenu_Config gHomeMenu;
extern PreviewMd_Config gPreviewMd;
// The spelling gTimeSettimgMd, like gMenuFotmat below, is the real name used by the tables, so
// change both sides together.
extern TimeMd_Config gTimeSettimgMd;
// The loader tables hold the addresses of members inside these globals. Assigning to a record is
// fine, but one turned into a heap object or a pointer could no longer be named in a constant
// table.
extern PlayListMd_Config gPlayListMd;
extern PlayerMd_Config gPlayer;
extern Update_Config gUpdate;
extern Common_Config gCommonIcon;
extern Popup_Config gPopup;
extern OBDMd_Config gOBDMd;
extern SetupMain_Config gSetupMain;
extern SetupVideo_Config gSetupVideo;
extern SetupFunc_Config gSetupFunc;
extern SetupLcd_Config gSetupLcd;
extern SetupAdd_Config gSetupAdd;
extern SetupAudio_Config gSetupAudio;
extern SetupAdas_Config gSetupAdas;
extern SetupObd_Config gSetupOBD;
extern MenuFormat_Config gMenuFotmat;
extern ScreenSaver_Config gScreensaver;
extern ForcedFormat_Config gForcedFormat;
extern VoltCorrection_Config gVoltCorrection;
extern Manual_Config gManual;
extern KSC5078_Config gKS;
extern TPMS_Config gTPMS;

// The increment added to every font size (4 once GetConfig has run).
extern int targetSize;

// The clip-list selection (folder id and order); not read from the skin.
extern Menu_Config listmenu;

// Board paths of dashgui's side files (resolve them with board_path()).
extern const QString nullStr;
// Do not read these from the initialiser of a global in another source file: the order of
// construction across files is not fixed, so the string may not exist yet.
extern const QString calFile;
extern const QString calNandFile;
extern const QString zvtscalFile;
extern const QString zvScreenFile;
extern const QString zvvoltcorrFile;
extern const QString zvScreenNand;

// ---------------------------------------------------------------- loaders

void GetConfig();
// Sets targetSize before it reads the font sizes. Since the increment is set to 4 and not added
// up, loading the skin again leaves the sizes the same.
void GetSysConfig();
void GetPreviewConfig();
void GetTimeSettingConfig();
void GetPlayListConfig();
void GetPlayerConfig();
void GetUpdateConfig();
void GetCommonIconConfig();
void GetPopupConfig();
void GetOBDViewConfig();
void GetSetupMainConfig();
void GetSetupVideoConfig();
void GetSetupFuncConfig();
void GetSetupLcdConfig();
void GetSetupAddConfig();
void GetSetupAudioConfig();
void GetSetupAdasConfig();
void GetSetupOBDConfig();
void GetMenuFormatConfig();
void GetScreenSaverConfig();
void GetForcedFormatConfig();
// Fills gVoltCorrection, in spite of its name.
void GetTestConfig();
void GetManualConfig();
void GetKSC5078Config();
void GetTPMSConfig();

// Text written as EUC-KR bytes (one character per byte) decoded to Unicode.
QString toUniString(QString text);

// ---------------------------------------------------------------- skin images

// The image a skin path names, resolved through the board paths. Cached by
// path and modification time, so a changed file shows at the next paint. An
// empty or unreadable path gives a null image.
QImage skinImage(const QString &path);
// The decoded images the cache holds at most (the least recently drawn go
// first), and the bytes it holds now.
enum { SKIN_IMAGE_CACHE_BYTES = 8 << 20 };
// An image that did not decode counts as 1, so that it still has a cost in the cache. One larger
// than the whole bound is not kept and adds nothing.
qint64 skinImageCacheBytes();

// The style-sheet url() of a skin path: the resolved file name.
QString skinUrl(const QString &path);
// A file name as a style sheet's url("..."), quoted so that spaces and
// parentheses in the board's root stay part of it.
QString cssUrl(const QString &file);
