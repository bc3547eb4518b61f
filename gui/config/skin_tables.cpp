// The key tables of the 24 skin loaders, in GetConfig's order. Each row is one
// read: the key exactly as the skin file spells it and the member it fills.
#include "config.h"
#include "skin_table.h"

namespace {

// One row that stores a string. The number pointer stays null, and kind tells which of the two
// pointers is valid, so the kind and the filled pointer must always match.
#define TXT(k, m) {k, SkinKind::Text, &(m), nullptr}
// The counterpart for an int member. The address is that of a global's member, hence a constant,
// and the tables need no code at start-up.
#define NUM(k, m) {k, SkinKind::Number, nullptr, &(m)}
// Writes to an int like NUM, but the kind makes the loader add targetSize. Such a row has to come
// after the Increment row, or it would add the value from before it.
#define FONT(k, m) {k, SkinKind::FontSize, nullptr, &(m)}
// Joins the key and ".img" as adjacent string literals, so k must be a literal and not a variable:
// "preview/home" becomes "preview/home.img".
#define IMG(k, e) TXT(k ".img", (e).img)
// Expands to two rows with a comma between and none at the end, so a use of it still needs its own
// comma in the table.
#define XY(k, e) NUM(k ".X", (e).X), NUM(k ".Y", (e).Y)
// Three rows in the order img, X, Y. The record passed in needs all three members, which
// IMAGE_Config has.
#define IMAGE(k, e) IMG(k, e), XY(k, e)
// Works on any record with these four members, which is why ICON, DUAL and the AM/PM rows share
// it. The order X, WID, Y, HEI is the read order.
#define XWYH(k, e) NUM(k ".X", (e).X), NUM(k ".WID", (e).WID), NUM(k ".Y", (e).Y), NUM(k ".HEI", (e).HEI)
// Five rows for one element: the picture, then its rectangle.
#define ICON(k, e) IMG(k, e), XWYH(k, e)
// Three rows and no position, matching LABEL_Config.
#define LABEL(k, e) IMG(k, e), NUM(k ".WID", (e).WID), NUM(k ".HEI", (e).HEI)
// Six rows: two paths and the shared rectangle. The endings are ".imgdown" and ".imgup" in lower
// case, unlike the members they fill.
#define DUAL(k, e) TXT(k ".imgdown", (e).imgDown), TXT(k ".imgup", (e).imgUp), XWYH(k, e)
// Three rows for one colour: "color/bg" gives "color/bg.r", "color/bg.g" and "color/bg.b".
#define RGB(k, c) NUM(k ".r", (c).r), NUM(k ".g", (c).g), NUM(k ".b", (c).b)
// Keys whose element is the member's own path.
#define I(g, r, m) IMG(g "/" #m, r.m)
// Like I, but with the position. The text of m becomes the key, dots included: Gsensor.Title under
// "setupfunc" gives "setupfunc/Gsensor.Title.img", then ".X" and ".Y". A member name passed
// through one of the short wrappers below must not also be a plain macro, since it would be
// replaced before it is turned into text.
#define IM(g, r, m) IMAGE(g "/" #m, r.m)

// Order matters in this table. The Increment row has neither key nor target and must stand above
// the four FONT rows: with it a size of 20 in the file is stored as 24, and moved below them it
// would come too late on the first load.
const SkinField kSys[] = {
    RGB("color/trans", gColor.Trans),
    RGB("color/bg", gColor.Bg),
    RGB("color/preview.text", gColor.PreviewText),
    {nullptr, SkinKind::Increment, nullptr, nullptr},
    TXT("font/family", gFont.Family),
    FONT("font/size.default", gFont.Size.Default),
    FONT("font/size.preview.user", gFont.Size.PreviewUser),
    FONT("font/size.preview.debug", gFont.Size.PreviewDebug),
    FONT("font/size.list", gFont.Size.List),
    NUM("lcd/width", gLcd.Width),
    NUM("lcd/height", gLcd.Height),
#define H(m) I("homemenu", gHomeMenu, m)
    H(Bg), H(Format), H(Bg_Plover), H(Format_Plover), H(Bg_KS), H(Bg_Plover_KS), H(BgTovi), H(BgTovi_KS),
#undef H
};

// A short form for this table alone. It is undefined afterwards because the popup table defines P
// again with another group and record.
#define P(m) I("preview", gPreviewMd, m)
// Home and ViewStatus are written out because their keys are in lower case, and the member name as
// key would give "preview/Home". ViewStatus is not a single ICON, so that the rear and pip paths
// are read between its image and its rectangle.
const SkinField kPreview[] = {
    P(Bg), P(Grid_X), P(Grid_Y),
    ICON("preview/home", gPreviewMd.Home),
    IMG("preview/viewstatus", gPreviewMd.ViewStatus),
    TXT("preview/viewstatusrear", gPreviewMd.ViewStatus_Rear),
    TXT("preview/viewstatuspip", gPreviewMd.ViewStatus_Pip),
    XWYH("preview/viewstatus", gPreviewMd.ViewStatus),
    P(ParkingNoti), P(NotiBar), P(Preview_mSD), P(OBDerror_Popup), P(Zoom_Cal), P(Screen_Cal),
    P(LdwsL_En), P(LdwsL_Dis), P(LdwsR_En), P(LdwsR_Dis), P(ADAS_BG), P(ADAS_LDWS),
    P(ONGPS_R_1), P(ONGPS_R_2), P(ONGPS_R_3), P(ONGPS_R_4), P(ONGPS_R_5),
    P(ONGPS_1_0), P(ONGPS_1_2), P(ONGPS_1_12), P(ONGPS_7_0), P(ONGPS_10_0), P(ONGPS_2_0), P(ONGPS_46_0),
    P(ONGPS_1_18), P(ONGPS_4_0), P(ONGPS_3_0), P(ONGPS_4_4), P(ONGPS_49_0), P(ONGPS_6_0), P(ONGPS_6_6),
    P(ONGPS_5_0), P(ONGPS_1_17),
    P(ONGPS_L_30), P(ONGPS_L_40), P(ONGPS_L_50), P(ONGPS_L_60), P(ONGPS_L_70), P(ONGPS_L_80), P(ONGPS_L_90),
    P(ONGPS_L_100), P(ONGPS_L_110),
    P(ONGPS_s_30), P(ONGPS_s_40), P(ONGPS_s_50), P(ONGPS_s_60), P(ONGPS_s_70), P(ONGPS_s_80), P(ONGPS_s_90),
    P(ONGPS_s_100), P(ONGPS_s_110),
    P(SafeOn), P(SafeMd), P(SafeOff),
    P(EcoHigh), P(EcoMid), P(EcoLow), P(EcoOff),
    P(ADAS_yellow), P(ADAS_red),
    P(Mic_On), P(Mic_Off),
    P(Format_Alarm), P(FormatAlarm_Popup), P(AutoFormatNoti),
    P(OBD),
    P(Wifi_On), P(Wifi_Off), P(Wifi_Err),
};
#undef P

// The four AM/PM paths use TXT, because their keys end in ".imgamdis" and the like, and IMG would
// add another ".img". Their rectangle follows once for all four.
const SkinField kTimeSetting[] = {
    IMG("timesetting/bg", gTimeSettimgMd.Bg),
    LABEL("timesetting/box1", gTimeSettimgMd.Box1),
    LABEL("timesetting/box2", gTimeSettimgMd.Box2),
    ICON("timesetting/check", gTimeSettimgMd.Check),
    ICON("timesetting/save", gTimeSettimgMd.Save),
    TXT("timesetting/ampm.imgamdis", gTimeSettimgMd.AMPM.imgAmDis),
    TXT("timesetting/ampm.imgamen", gTimeSettimgMd.AMPM.imgAmEn),
    TXT("timesetting/ampm.imgpmdis", gTimeSettimgMd.AMPM.imgPmDis),
    TXT("timesetting/ampm.imgpmen", gTimeSettimgMd.AMPM.imgPmEn),
    XWYH("timesetting/ampm", gTimeSettimgMd.AMPM),
    IMG("timesetting/Popup", gTimeSettimgMd.Popup),
};

const SkinField kPlayList[] = {
    TXT("playlist/list.bg", gPlayListMd.Bg),
    DUAL("playlist/list.always", gPlayListMd.Always),
    DUAL("playlist/list.event", gPlayListMd.Event),
    DUAL("playlist/list.motion", gPlayListMd.Motion),
    LABEL("playlist/list.front", gPlayListMd.Front),
    LABEL("playlist/list.rear", gPlayListMd.Rear),
    ICON("playlist/list.back", gPlayListMd.Back),
    ICON("playlist/list.downmin", gPlayListMd.Scroll_DownMin),
    ICON("playlist/list.down", gPlayListMd.Scroll_Down),
    ICON("playlist/list.up", gPlayListMd.Scroll_Up),
    ICON("playlist/list.upmax", gPlayListMd.Scroll_UpMax),
    ICON("playlist/list.selectBar", gPlayListMd.SelectBar),
};

const SkinField kPlayer[] = {
    ICON("player/FilenameBoard", gPlayer.FilenameBoard),
    IM("player", gPlayer, ControlBoard),
    IM("player", gPlayer, Pause_n),
    IM("player", gPlayer, Play_n),
    I("player", gPlayer, Bar),
    I("player", gPlayer, ErrBg),
};

// Member names serve as keys here, for instance "update/Start.img".
const SkinField kUpdate[] = {
    I("update", gUpdate, Start), I("update", gUpdate, Success), I("update", gUpdate, Fail),
};

// Reads just the image, so the two input boxes, which also have a size, need LABEL rows instead.
#define C(m) I("common", gCommonIcon, m)
// Nineteen reads: thirteen images and two labels of three rows each.
const SkinField kCommon[] = {
    C(SetupBg), C(cGauge3), C(cGauge6), C(cBlock), C(cNavi01), C(cNone), C(cUserset),
    C(cStep1), C(cStep2), C(cStep3), C(cStep4), C(cStep5), C(cNavi),
    LABEL("common/cInputBox", gCommonIcon.cInputBox),
    LABEL("common/cInputBox02", gCommonIcon.cInputBox02),
};
#undef C

// The same letter as in the preview table, now for the "popup" group. It compiles cleanly because
// the earlier P was undefined.
#define P(m) I("popup", gPopup, m)
// ViewBg uses IM because its position is read too. MicroSDinsert is written out, as its key is
// "InsertMSD" and not the member's name.
const SkinField kPopup[] = {
    P(Bg),
    IM("popup", gPopup, ViewBg),
    P(RecStart), P(RecStop),
    P(PlayError), P(PlayLast), P(PlayFirst),
    P(RearCamInsert), P(RearCamRemoved), P(RearCamError),
    P(SDremoved), P(MicroSDremoved),
    P(LowPower),
    P(noSDcard), P(noMSDcard),
    P(TempStart), P(TempStop),
    IMG("popup/InsertMSD", gPopup.MicroSDinsert),
    P(SystemError_Front), P(SystemError_Rear),
};
#undef P

// One image row in the "obd" group. Members that also have a position use IM directly.
#define O(m) I("obd", gOBDMd, m)
// Pastes the four quarter suffixes onto a segment name: OQ(R10) gives R10_1 to R10_4, with keys
// from "obd/R10_1.img" to "obd/R10_4.img". A segment that lacks one of the four members fails to
// compile.
#define OQ(n) O(n##_1), O(n##_2), O(n##_3), O(n##_4)
// The dials make up most of the table: 15 R segments give 60 rows and 13 S segments give 52. A
// further segment needs its four members in OBDMd_Config first.
const SkinField kObd[] = {
    O(Bg), O(Light), O(Left_On), O(Left_Off), O(Right_On), O(Right_Off), O(Eco_On), O(Eco_Off),
    IM("obd", gOBDMd, Break_On), IM("obd", gOBDMd, Break_Off),
    IM("obd", gOBDMd, Handle_Center), IM("obd", gOBDMd, Handle_Left),
    IM("obd", gOBDMd, Handle_Right), IM("obd", gOBDMd, Handle_Off),
    O(L1), O(L2), O(L3), O(L4), O(L5), O(L6), O(L7), O(L8),
    O(D_n), O(D_s), O(N_n), O(N_s), O(P_n), O(P_s), O(R_n), O(R_s),
    OQ(R1), OQ(R2), OQ(R3), OQ(R4), OQ(R5), OQ(R6), OQ(R7), OQ(R8), OQ(R9), OQ(R10), OQ(R11), OQ(R12), OQ(R13),
    OQ(R14), OQ(R15),
    OQ(S1), OQ(S2), OQ(S3), OQ(S4), OQ(S5), OQ(S6), OQ(S7), OQ(S8), OQ(S9), OQ(S10), OQ(S11), OQ(S12), OQ(S13),
};
#undef OQ
#undef O

// Four entries but twelve reads, since each one brings an image, an X and a Y.
const SkinField kSetupMain[] = {
    IM("setupmain", gSetupMain, BackHome), IM("setupmain", gSetupMain, Menu),
    IM("setupmain", gSetupMain, Menu2), IM("setupmain", gSetupMain, Title),
};

// Takes a dotted path, and the dot goes into the key: V(Main.FQuality_1) reads
// "setupvideo/Main.FQuality_1.img".
#define V(m) I("setupvideo", gSetupVideo, m)
// The Plover menu row is written out because its key has an extra "Video_" that the member lacks.
// The other rows take their key from the member path.
const SkinField kSetupVideo[] = {
    IM("setupvideo", gSetupVideo, Main.Title), IM("setupvideo", gSetupVideo, Main.Menu),
    V(Main.FQuality_1), V(Main.FQuality_2), V(Main.FQuality_3),
    V(Main.RQuality_0), V(Main.RQuality_1), V(Main.RQuality_2), V(Main.RQuality_3),
    V(Main.FQuality_3Q), V(Main.RQuality_3Q),
    V(Main.FBright_1), V(Main.FBright_2), V(Main.FBright_3), V(Main.FBright_4), V(Main.FBright_5),
    V(Main.RBright_0), V(Main.RBright_1), V(Main.RBright_2), V(Main.RBright_3), V(Main.RBright_4),
    V(Main.RBright_5),
    V(Main.Reverse_0), V(Main.Reverse_Off), V(Main.Reverse_On),
    IMAGE("setupvideo/MainPlover.Video_Menu_Plover", gSetupVideo.MainPlover.Menu_Plover),
    V(MainPlover.FQuality_Plover_1), V(MainPlover.FQuality_Plover_2), V(MainPlover.FQuality_Plover_3),
    V(MainPlover.RQuality_Plover_0), V(MainPlover.RQuality_Plover_1), V(MainPlover.RQuality_Plover_2),
    V(MainPlover.RQuality_Plover_3),
    V(MainPlover.FBright_Plover_1), V(MainPlover.FBright_Plover_2), V(MainPlover.FBright_Plover_3),
    V(MainPlover.FBright_Plover_4), V(MainPlover.FBright_Plover_5),
};
#undef V

// Reads the image and nothing else, even when the member is an IMAGE_Config; that type then keeps
// its X and Y as they were.
#define F(m) I("setupfunc", gSetupFunc, m)
// The variant for members whose position is read as well. Choosing F by mistake still compiles but
// leaves the position unread.
#define FM(m) IM("setupfunc", gSetupFunc, m)
// Main.Menu is read in two parts, its image before MenuTovi and its X and Y after. No row exists
// for the coordinates of MenuTovi.
const SkinField kSetupFunc[] = {
    FM(Main.Title),
    F(Main.Menu),
    F(Main.MenuTovi),
    XY("setupfunc/Main.Menu", gSetupFunc.Main.Menu),
    F(Main.PreEvent_En), F(Main.PreEvent_Dis),
    F(Main.AutoPark_0), F(Main.AutoPark_1), F(Main.AutoPark_2), F(Main.AutoPark_3), F(Main.AutoPark_4),
    F(Main.AutoPark_5), F(Main.AutoPark_30s), F(Main.AutoPark_1m), F(Main.AutoPark_2m),
    F(Main.PipArea_0), F(Main.PipArea_1), F(Main.PipArea_2), F(Main.PipArea_3), F(Main.PipArea_Dis),
    F(Main.SAdas_FCMD_SET),
    FM(Gsensor.Title), FM(Gsensor.Drive), FM(Gsensor.Park), FM(Gsensor.Check),
    FM(SD.Title), FM(SD.Menu),
    F(SD.Apointer_n), F(SD.Apointer_s), F(SD.Epointer_n), F(SD.Epointer_s),
    F(SD.ProcAlwa_l), F(SD.ProcAlwa_c), F(SD.ProcMotn_c), F(SD.ProcEvnt_c), F(SD.ProcEvnt_r),
    F(SD.SDReqFormat),
    FM(Motion.Title),
    F(Motion.Menu_En), F(Motion.Menu_Dis),
    F(Motion.Front_0), F(Motion.Front_1), F(Motion.Front_2), F(Motion.Front_3), F(Motion.Front_4),
    F(Motion.Front_5),
    F(Motion.Rear_0), F(Motion.Rear_1), F(Motion.Rear_2), F(Motion.Rear_3), F(Motion.Rear_4), F(Motion.Rear_5),
    F(Motion.Check_Dis), F(Motion.Check_En),
};
#undef FM
#undef F

// Used where key and member path agree. The AutoOff entries cannot use it, as their keys say
// "Autooff".
#define L(m) I("setuplcd", gSetupLcd, m)
// The four "Autooff" rows keep the file's spelling. Replacing them with L would ask for "AutoOff"
// keys instead.
const SkinField kSetupLcd[] = {
    IM("setuplcd", gSetupLcd, Main.Title), IM("setuplcd", gSetupLcd, Main.Menu),
    IMG("setuplcd/Autooff.Alway", gSetupLcd.AutoOff.Alway),
    IMG("setuplcd/Autooff.s15", gSetupLcd.AutoOff.s15),
    IMG("setuplcd/Autooff.s30", gSetupLcd.AutoOff.s30),
    IMG("setuplcd/Autooff.s60", gSetupLcd.AutoOff.s60),
    L(LBright.Light), L(LBright.Usual), L(LBright.Dark),
    L(NightLCD.On), L(NightLCD.Off),
    L(Screen.Dis_Off), L(Screen.Dis_OnDefault), L(Screen.Dis_OnUser), L(Screen.En_Off), L(Screen.En_OnDefault),
    L(Screen.En_OnUser),
    IM("setuplcd", gSetupLcd, Tscal.Menu),
    L(Tscal.Pointer), L(Tscal.Popup),
};
#undef L

// For the Main and MainPlover members, whose paths match their keys. The Cutoff pictures need CV,
// because the file leaves out one level.
#define A(m) I("setupadd", gSetupAdd, m)
// Key and member are given apart: the key is flat under "setupadd/Cutoff.", while the member names
// the inner record. CV("TimeMenu", Timer.Menu_n) reads "setupadd/Cutoff.TimeMenu.img".
#define CV(k, m) IMG("setupadd/Cutoff." k, gSetupAdd.Cutoff.m)
// Two rows from one number. VOLT(115) reads "setupadd/Cutoff.115v.img" into Volt.V115_n and
// "setupadd/Cutoff.115vS.img" into Volt.V115_s.
#define VOLT(n) CV(#n "v", Volt.V##n##_n), CV(#n "vS", Volt.V##n##_s)
// The same for the timer: HOURS(12) reads the keys "12h" and "12hS" into Timer.h12_n and
// Timer.h12_s. The number must be a bare token, because it is both pasted and turned into text.
#define HOURS(n) CV(#n "h", Timer.h##n##_n), CV(#n "hS", Timer.h##n##_s)
// The spelling in "ExPwr10v_DIs" comes from the key, not the member. The cable rows pair
// "Cable_1v" with V0_1 and so on up to 6, so take care to change both numbers when adding one.
const SkinField kSetupAdd[] = {
    IM("setupadd", gSetupAdd, Main.Title),
    A(Main.Menu), A(Main.Cutoff_En), A(Main.Cutoff_Disable), A(Main.LED_On), A(Main.LED_Off),
    A(Main.rearLED_On), A(Main.rearLED_Off),
    A(Main.ExtrearLED_On), A(Main.RExtEventOn), A(Main.RExtEventOff), A(Main.RExtMotionOn),
    A(Main.RExtMotionOff),
    A(Main.UseRear_On), A(Main.UseRear_Off), A(Main.UseRear_Dis), A(Main.UseRear_Popup), A(Main.Factory),
    A(Main.Factory_Popup),
    A(MainPlover.Menu_Plover), A(MainPlover.Cutoff_En_Plover), A(MainPlover.Cutoff_Disable_Plover),
    A(MainPlover.LED_On_Plover), A(MainPlover.LED_Off_Plover), A(MainPlover.UseRear_On_Plover),
    A(MainPlover.UseRear_Off_Plover), A(MainPlover.UseRear_Dis_Plover), A(MainPlover.Factory_Plover),
    IM("setupadd", gSetupAdd, Cutoff.Title),
    CV("VoltMenu", Volt.Menu_n), CV("VoltMenuS", Volt.Menu_s),
    CV("VoltNonused", Volt.NoUse_n), CV("VoltNonusedS", Volt.NoUse_s),
    CV("VoltAuto_En", Volt.Auto_En), CV("VoltAuto_Dis", Volt.Auto_Dis),
    CV("ExPwr10v_En", Volt.ExPwr10v_En), CV("ExPwr10v_DIs", Volt.ExPwr10v_Dis),
    CV("ExPwr10v_Noti", Volt.ExPwr10v_Noti),
    VOLT(115), VOLT(116), VOLT(117), VOLT(118), VOLT(119), VOLT(120), VOLT(121), VOLT(122), VOLT(123), VOLT(124),
    CV("TimeMenu", Timer.Menu_n), CV("TimeMenuS", Timer.Menu_s),
    CV("TimeNoused", Timer.NoUse_n), CV("TimeNousedS", Timer.NoUse_s),
    HOURS(12), HOURS(24), HOURS(36), HOURS(48), HOURS(3), HOURS(6), HOURS(9),
    CV("ExtMenu", Ext.Menu), CV("ExtUsed", Ext.Used), CV("ExtNoused", Ext.NoUsed),
    CV("CableLoss", CableLoss.Menu), CV("Cable_Off", CableLoss.Off),
    CV("Cable_1v", CableLoss.V0_1), CV("Cable_2v", CableLoss.V0_2), CV("Cable_3v", CableLoss.V0_3),
    CV("Cable_4v", CableLoss.V0_4), CV("Cable_5v", CableLoss.V0_5), CV("Cable_6v", CableLoss.V0_6),
};
#undef HOURS
#undef VOLT
#undef CV
#undef A

// Puts "Main." in front of the member itself, so U(Mic_0) reads "setupaudio/Main.Mic_0.img".
// Passing Main.Mic_0 would double the level and not compile.
#define U(m) I("setupaudio", gSetupAudio, Main.m)
// A new language needs a member in SetupAudio_Main and a row here. Without the row its path stays
// empty and its picture is null.
const SkinField kSetupAudio[] = {
    IM("setupaudio", gSetupAudio, Main.Title), IM("setupaudio", gSetupAudio, Main.Menu),
    U(Mic_0), U(Mic_1), U(Mic_2), U(Mic_3), U(Spk_0), U(Spk_1), U(Spk_2), U(Spk_3),
    U(Alarm_Noused), U(Alarm_Used),
    U(Lang_Korean), U(Lang_Korean_dis),
    U(Lang_English), U(Lang_Chinese), U(Lang_Arabic), U(Lang_Russian), U(Lang_French), U(Lang_Spanish),
    U(Lang_Japanese), U(Lang_Thai), U(Lang_Indonesia), U(Lang_Vietnamese), U(Lang_Mongolian),
    U(Lang_Spanish_America), U(Lang_German), U(Lang_Turkish), U(Lang_Italian), U(Lang_Hindi), U(Lang_Cantonese),
    U(Lang_Czech), U(Lang_Portuguese), U(Lang_Malaysia),
};
#undef U

// The title and menu positions are not read here: the screen has its own.
#define D(m) I("setupadas", gSetupAdas, Main.m)
// Title and Menu go through D, which takes just the image, although both members have room for a
// position. The D macro adds "Main." to the key as well as to the member.
const SkinField kSetupAdas[] = {
    D(Title), D(Menu),
    D(Car_SUV), D(Car_Bus), D(Car_Sedan),
    D(LDWS_SensDIs), D(LDWS_Sens1), D(LDWS_Sens2), D(LDWS_Sens3),
    D(LDWS_Speed_Off), D(LDWS_Speed_50), D(LDWS_Speed_60), D(LDWS_Speed_70), D(LDWS_Speed_80), D(LDWS_Speed_90),
    D(LDWS_Speed_100),
    D(FCWS_SensDIs), D(FCWS_Sens1), D(FCWS_Sens2), D(FCWS_Sens3),
    D(FCWS_Speed_Off), D(FCWS_Speed_30), D(FCWS_Speed_50), D(FCWS_Speed_70), D(FCWS_Speed_90),
    D(FCMD_ON), D(FCMD_OFF),
};
#undef D

// Image only, with the level given by the caller, because this table fills both Main and Eco.
#define B(m) I("setupobd", gSetupOBD, m)
// Image and position, for the titles, menus, arrows and the checkbox.
#define BM(m) IM("setupobd", gSetupOBD, m)
// Thirty-seven reads: seven BM entries of three rows, thirteen B entries of one, and three rows
// for the Check02 label.
const SkinField kSetupObd[] = {
    BM(Main.Title), BM(Main.Menu),
    B(Main.Volt_115V), B(Main.Volt_116V), B(Main.Volt_117V), B(Main.Volt_118V), B(Main.Volt_119V),
    B(Main.Volt_120V), B(Main.Volt_121V), B(Main.Volt_122V), B(Main.Volt_123V), B(Main.Volt_124V),
    BM(Eco.Title), BM(Eco.Menu), BM(Eco.Up), BM(Eco.Down),
    B(Eco.blue_n), B(Eco.blue_s), B(Eco.Uneco_c),
    BM(Eco.Checkbox),
    LABEL("setupobd/Eco.Check02", gSetupOBD.Eco.Check02),
};
#undef BM
#undef B

// Takes key and member separately because the file's names differ from the members: M("SDBg",
// SD_Bg) reads "menuformat/SDBg.img".
#define M(k, m) IMG("menuformat/" k, gMenuFotmat.m)
// The rows with IM are those whose key equals the member name. SelMenu has a position too but is
// written with IMAGE, since its key is "menuformat/Menu".
const SkinField kMenuFormat[] = {
    M("starting", Starting), M("success", Success), M("failed", Failed),
    M("SDBg", SD_Bg), M("MicroSDBg", MicroSD_Bg),
    IM("menuformat", gMenuFotmat, Title),
    IM("menuformat", gMenuFotmat, BackHome),
    IMAGE("menuformat/Menu", gMenuFotmat.SelMenu),
    ICON("menuformat/SelSD", gMenuFotmat.SelSD),
    ICON("menuformat/SelMicroSD", gMenuFotmat.SelMicroSD),
    M("microstarting", microStarting), M("microsuccess", microSuccess), M("microfailed", microFailed),
    M("accoff", AccOff),
    M("DualBg", Dual_Bg),
    IM("menuformat", gMenuFotmat, SelDual),
    M("dualstarting", DualStarting), M("dualsuccess", DualSuccess), M("dualfailed", DualFailed),
    M("AutoFormat0", AutoFormat_0), M("AutoFormat1", AutoFormat_1), M("AutoFormat2", AutoFormat_2),
    M("AutoFormat3", AutoFormat_3), M("AutoFormat4", AutoFormat_4), M("AutoFormat8", AutoFormat_8),
    M("AutoFormat16", AutoFormat_16), M("AutoFormat32", AutoFormat_32),
    M("exFat_En", exFat_En), M("exFat_Dis", exFat_Dis), M("exFat_Text", exFat_Text),
};
#undef M

// Image only; the two entries with a position, DayLabel and HourMin, use IM.
#define S(m) I("screensaver", gScreensaver, m)
// The seven weekday pictures are separate keys, so a skin has to supply each of them for every day
// to show a picture.
const SkinField kScreenSaver[] = {
    S(Bg), S(Am_k), S(Pm_k), S(Am_e), S(Pm_e),
    S(Mon), S(Tue), S(Wed), S(Thu), S(Fri), S(Sat), S(Sun),
    IM("screensaver", gScreensaver, DayLabel),
    IM("screensaver", gScreensaver, HourMin),
    S(Kph), S(Mph),
};
#undef S

// Two letters because F serves the function setup table, though that one is undefined again by
// here.
#define FF(m) I("forcedformat", gForcedFormat, m)
// Both sets of four states come from the one group "forcedformat" and are told apart by the prefix
// of the key.
const SkinField kForcedFormat[] = {
    FF(SdFormat_Ready), FF(SdFormat_Start), FF(SdFormat_End), FF(SdFormat_Failed),
    FF(mSdFormat_Ready), FF(mSdFormat_Start), FF(mSdFormat_End), FF(mSdFormat_Failed),
};
#undef FF

// The keys in the "test" group differ from the members, such as "VoltCorrError" for Error, so each
// row is written out.
const SkinField kTest[] = {
    IMG("test/VoltCorrectionBG", gVoltCorrection.Bg),
    IMG("test/VoltCorrError", gVoltCorrection.Error),
    IMG("test/VoltCorrSuccess", gVoltCorrection.Success),
};

// No wrapper here, as three rows do not need one. The keys are the member names, for example
// "manual/Home.img".
const SkinField kManual[] = {
    I("manual", gManual, Home), I("manual", gManual, Page), I("manual", gManual, Warning),
};

// The group is "ks5078", which matches neither the record type nor the loader's name.
#define K(m) I("ks5078", gKS, m)
// Every entry is a single image, so this table has as many reads as entries and sets no position
// at all.
const SkinField kKs[] = {
    K(HomeBack), K(MainTitle), K(MainMenu),
    K(Fal_Bg), K(Fal_A_Down), K(Fal_A_Up), K(Fal_E_Down), K(Fal_E_Up), K(Fal_M_Down), K(Fal_M_Up),
    K(Fal_Icon_Success), K(Fal_Icon_Fail), K(Fal_Icon_Invalid),
    K(Fal_Popup_Start), K(Fal_Popup_Truth), K(Fal_Popup_False), K(Fal_Popup_Impossible),
    K(Del_Popup_Start), K(Del_Popup_Truth), K(Del_Popup_False), K(Del_Popup_Impossible),
    K(Del_Title), K(Del_Menu), K(Del_NoEvent),
    K(Del_Icon_Truth), K(Del_Icon_False), K(Del_Icon_Impossible),
};
#undef K

// Adds both the group and the "TPMS_" prefix to the key: T("RL", RearLeft) reads
// "tpms/TPMS_RL.img".
#define T(k, m) IMG("tpms/TPMS_" k, gTPMS.m)
// Wheel keys are two letters and the members are full words. A swapped pair would still compile
// and show one wheel's picture for another.
const SkinField kTpms[] = {
    T("En", Enable), T("Dis", Disable), T("Home", HomeBack), T("Title", Title), T("Battery", Battery),
    T("Menu", Menu), T("FL", FrontLeft), T("FR", FrontRight), T("RL", RearLeft), T("RR", RearRight),
};
#undef T

// Counts rows after the macros have expanded, so kSetupMain gives 12 and not 4. It needs the array
// itself: given a pointer, sizeof would yield a wrong count without an error.
#define LOADER(name, table) {name, table, sizeof(table) / sizeof(table[0])}
// The order here is the order in which the loaders run. GetSysConfig stands first and sets the
// font increment. The names are those of the functions declared in config.h, so rename both
// together, and a new table has no effect until it has an entry here.
const SkinLoader kLoaders[] = {
    LOADER("GetSysConfig", kSys),
    LOADER("GetPreviewConfig", kPreview),
    LOADER("GetTimeSettingConfig", kTimeSetting),
    LOADER("GetPlayListConfig", kPlayList),
    LOADER("GetPlayerConfig", kPlayer),
    LOADER("GetUpdateConfig", kUpdate),
    LOADER("GetCommonIconConfig", kCommon),
    LOADER("GetPopupConfig", kPopup),
    LOADER("GetOBDViewConfig", kObd),
    LOADER("GetSetupMainConfig", kSetupMain),
    LOADER("GetSetupVideoConfig", kSetupVideo),
    LOADER("GetSetupFuncConfig", kSetupFunc),
    LOADER("GetSetupLcdConfig", kSetupLcd),
    LOADER("GetSetupAddConfig", kSetupAdd),
    LOADER("GetSetupAudioConfig", kSetupAudio),
    LOADER("GetSetupAdasConfig", kSetupAdas),
    LOADER("GetSetupOBDConfig", kSetupObd),
    LOADER("GetMenuFormatConfig", kMenuFormat),
    LOADER("GetScreenSaverConfig", kScreenSaver),
    LOADER("GetForcedFormatConfig", kForcedFormat),
    LOADER("GetTestConfig", kTest),
    LOADER("GetManualConfig", kManual),
    LOADER("GetKSC5078Config", kKs),
    LOADER("GetTPMSConfig", kTpms),
};
#undef LOADER

} // namespace

// Writes the number of loaders through count without a check, so count must not be null. Valid
// indices run from 0 to that number minus one.
const SkinLoader *skinLoaders(size_t *count)
{
    *count = sizeof(kLoaders) / sizeof(kLoaders[0]);
    // The array becomes a plain pointer here and loses its length, which is why the count is
    // passed back separately. It points to static data that stays valid for the whole run and must
    // not be freed.
    return kLoaders;
}
