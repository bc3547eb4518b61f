/*
 * Runs the playback overlay: touches become PlayerSendCmd requests, and the player's answers come
 * back through SetPlaybackState. The play and pause button does not change curPlayerMd itself; the
 * mode follows the notices, except when a step meets a path that cannot be opened. PlayerList
 * supplies the clip, its position and its length, which the labels and the bar are filled from.
 * One timer hides the menu and another ends a popup. Painting reads the mode, menu and popup
 * fields, then publishes them as a state line.
 */
#include "player.h"
#include "msgthread.h"

#include "touch_areas.h"

#include <cstdio>

// Whole seconds are cut, not rounded: 125999 ms gives "02:05". From 100 minutes on the text grows
// wider, so 6000000 ms gives "100:00".
QString playTimeText(unsigned ms)
{
    return QString::asprintf("%02u:%02u", ms / 60000, (ms / 1000) % 60);
}

// Scales the position to a bar of 340 pixels. At 30000 of 120000 ms the width is 30000 * 340 /
// 120000 = 85.
int playBarWidth(unsigned cur_time, unsigned duration)
{
    if (duration == 0 || cur_time == 0)
        return 0;
    // 64 bits: a long clip's milliseconds times 340 overflow 32.
    const uint64_t w = static_cast<uint64_t>(cur_time) * 340 / duration;
    // A position past the duration would run over the end of the bar, so it is capped at full
    // width.
    return w > 340 ? 340 : static_cast<int>(w);
}

PlayerView::PlayerView(QWidget *parent) : QWidget(parent)
{
    screen::logLine("PlayerView");
    resize(gLcd.Width, gLcd.Height);
    menuTimer = new QTimer(this);
    connect(menuTimer, &QTimer::timeout, this, &PlayerView::slotMenuDisplayOff);
    // The menu starts visible, so its hide timer runs from the start; the popup timer is only
    // created and waits for a popup.
    MenuTimerRestart();
    PopupTimer = new QTimer(this);
    connect(PopupTimer, &QTimer::timeout, this, &PlayerView::slotPopupOff);
    FileNameLabel = new QLabel(this);
    CurDurationLabel = new QLabel(this);
    TotoalDurationLabel = new QLabel(this);
    ProcBarLabel = new QLabel(this);
    // The label pointers have no initial value and this call writes to all four, so it must come
    // after they are created.
    InitalAllLabel();
}

PlayerView::~PlayerView()
{
    // Deleting a child takes it off the parent's list, so QWidget does not delete it a second
    // time.
    delete FileNameLabel;
    delete CurDurationLabel;
    delete TotoalDurationLabel;
    delete ProcBarLabel;
    delete menuTimer;
    delete PopupTimer;
    screen::publishLine("gui_player", published, "closed");
}

// Gives the menu a full five seconds from now, whatever was left of the previous wait.
void PlayerView::MenuTimerRestart()
{
    menuTimer->stop();
    menuTimer->setInterval(5000);
    menuTimer->start();
}

void PlayerView::PopupTimerRestart()
{
    PopupTimer->stop();
    PopupTimer->setInterval(3000);
    PopupTimer->start();
}

void PlayerView::setFilenameStr()
{
    // An index outside the list names nothing.
    const int i = PlayerList.CurCount;
    strFilename = (i >= 0 && i < PlayerList.str.size()) ? PlayerList.str[i] : QString();
    FileNameLabel->setText(strFilename);
}

void PlayerView::setDurationStr()
{
    strCurDuration = playTimeText(PlayerList.cur_time);
    strTotalDuration = playTimeText(PlayerList.duration);
    CurDurationLabel->setText(strCurDuration);
    TotoalDurationLabel->setText(strTotalDuration);
}

void PlayerView::setProcBar()
{
    PrcoBar = playBarWidth(PlayerList.cur_time, PlayerList.duration);
    // The right edge counts as part of the bar, hence 69: a width of 85 covers columns 70 to 154.
    // A width of 0 would put the right edge left of the start, so that case gets an empty
    // geometry.
    if (PrcoBar > 0)
        screen::placeLabel(ProcBarLabel, 70, 217, 69 + PrcoBar, 217);
    else
        ProcBarLabel->setGeometry(70, 217, 0, 0);
}

void PlayerView::setLabel(Label_Type t, QLabel *l, const QString &text)
{
    const Color &c = gColor.PreviewText;
    switch (t) {
    case Label_Filename:
        screen::styleLabel(l, screen::pictureLabelStyle(skinUrl(gPlayer.FilenameBoard.img), c.r, c.g, c.b), 10, 25,
                           Qt::AlignCenter, text);
        break;
    case Label_CurDuration:
        screen::styleLabel(l, screen::labelStyle(c.r, c.g, c.b), 9, 25, Qt::AlignCenter, text);
        break;
    case Label_TotalDuration:
        screen::styleLabel(l, screen::labelStyle(103, 112, 167), 9, 25, Qt::AlignCenter, text);
        break;
    // The bar is a stretched label with a picture and carries no text, so the text argument is not
    // used here.
    case Label_ProcBar:
        l->setStyleSheet(screen::pictureLabelStyle(skinUrl(gPlayer.Bar.img), c.r, c.g, c.b));
        l->setFont(QFont(gFont.Family, 10, 25, false));
        l->setAlignment(Qt::AlignCenter);
        break;
    }
}

void PlayerView::InitalAllLabel()
{
    // The set...Str calls fill the strings that setLabel is given next, so each must run before
    // its label is styled.
    setFilenameStr();
    setLabel(Label_Filename, FileNameLabel, strFilename);
    const ICON_Config &b = gPlayer.FilenameBoard;
    screen::placeLabel(FileNameLabel, b.X, b.Y, b.X + b.WID - 1, b.Y + b.HEI - 1);
    setDurationStr();
    setLabel(Label_CurDuration, CurDurationLabel, strCurDuration);
    screen::placeLabel(CurDurationLabel, 25, 211, 63, 223);
    setLabel(Label_TotalDuration, TotoalDurationLabel, strTotalDuration);
    screen::placeLabel(TotoalDurationLabel, 416, 211, 454, 223);
    setLabel(Label_ProcBar, ProcBarLabel, QString());
    setProcBar();
}

// The labels are child widgets that paint themselves, so hiding the menu in paintEvent is not
// enough. The bare sheet also removes the filename board and the bar picture; InitalAllLabel
// brings everything back.
void PlayerView::ClearAllLabel()
{
    const QString bare = "QLabel {background:transparent;color:rgb(,,);}";
    FileNameLabel->setStyleSheet(bare);
    FileNameLabel->clear();
    ProcBarLabel->setStyleSheet(bare);
    ProcBarLabel->clear();
    CurDurationLabel->clear();
    TotoalDurationLabel->clear();
}

// The hide timer is left to the caller: a touch restarts it, while a halt leaves it stopped so
// that the menu stays up.
void PlayerView::showMenu()
{
    DispPlayerMenu = Menu_ON;
    repaint();
    InitalAllLabel();
}

// One clip back or on; beyond either end only the popup.
void PlayerView::step(int delta)
{
    // With five clips and CurCount at 4, a step of 1 gives 5, which is past the end: the index and
    // the playing clip stay as they are.
    const int next = PlayerList.CurCount + delta;
    if (next < 0 || next >= PlayerList.str.size()) {
        // An error popup on display is remembered in the combined value, so slotPopupOff can
        // return to it when the end notice times out.
        const bool err = DispPlayerPopup == Popup_ON_ERROR;
        // The names run against the direction: Popup_ON_FIRST means past the last clip, and
        // paintEvent draws PlayLast for it.
        if (delta > 0)
            DispPlayerPopup = err ? Popup_ON_ERROR_AND_FIRST : Popup_ON_FIRST;
        else
            DispPlayerPopup = err ? Popup_ON_ERROR_AND_LAST : Popup_ON_LAST;
        repaint();
        PopupTimerRestart();
        return;
    }
    PlayerList.CurCount = next;
    // The old clip is stopped and closed before the new one is opened. CurCount has already moved,
    // so a slot run directly by these signals sees the new clip.
    emit PlayerSendCmd(vcmd_STOP);
    emit PlayerSendCmd(vcmd_ClOSE);
    emit PlayerSendCmd(vcmd_OPEN);
    // A path the open request cannot carry (it refuses it) is the list's
    // playback error, at once: the clip is named and stopped, and a further
    // step goes past it.
    if (!pathFits(PlayerList.Dir + PlayerList.str[next], 50)) {
        setFilenameStr();
        WaitPlaybackErrorPopup();
        // From running, this stops the hide timer and shows the menu. From a pause it changes
        // nothing, which is why the mode is also set by hand below.
        SetPlaybackState(GUI_PLAY_STATE_STOPPED);
        curPlayerMd = GUI_PLAY_STATE_STOPPED; // from a pause as well
        // A popup timer still running from an earlier end notice would clear the error, since
        // slotPopupOff turns a plain Popup_ON_ERROR off.
        PopupTimer->stop();
        repaint();
        return;
    }
    emit PlayerSendCmd(vcmd_PLAYSTART);
    setFilenameStr();
    if (DispPlayerPopup != Popup_OFF) {
        DispPlayerPopup = Popup_OFF;
        PopupTimer->stop();
        repaint();
    }
}

void PlayerView::SetPlayerMode(Icon_Select icon)
{
    switch (icon) {
    case Icon_PLAYPAUSE:
        printf("==== OSKE ==== %s] curPlayerMd[%d]\n", "SetPlayerMode", curPlayerMd);
        // The button only sends a request chosen by the current mode. The mode and the picture
        // change once SetPlaybackState reports the new state.
        if (curPlayerMd == GUI_PLAY_STATE_RUNNNIG)
            emit PlayerSendCmd(vcmd_PAUSE);
        else if (curPlayerMd == GUI_PLAY_STATE_PAUSED)
            emit PlayerSendCmd(vcmd_RESUME);
        else if (curPlayerMd == GUI_PLAY_STATE_STOPPED)
            emit PlayerSendCmd(vcmd_PLAYSTART);
        break;
    case Icon_FORWARD: step(1); break;
    case Icon_REVERSED: step(-1); break;
    default: break;
    }
    repaint();
}

void PlayerView::SaveAndExit(Icon_Select icon)
{
    if (icon != Icon_BACKLIST)
        return;
    emit PlayerSendCmd(vcmd_PAUSE);
    emit PlayerSendCmd(vcmd_STOP);
    emit PlayerSendCmd(vcmd_ClOSE);
    emit pressMainMenuExit(Md_List);
}

// The state is published here because applyPlaybackState has early returns that would skip it.
void PlayerView::SetPlaybackState(int state)
{
    applyPlaybackState(state);
    publishState();
}

// Halting takes effect at once, but leaving a halt takes two running notices. While halted, other
// states are ignored, so a stopped clip does not turn into a paused one.
void PlayerView::applyPlaybackState(int state)
{
    const bool halted = state == GUI_PLAY_STATE_STOPPED || state == GUI_PLAY_STATE_PAUSED;
    if (curPlayerMd == GUI_PLAY_STATE_RUNNNIG) {
        if (halted) {
            curPlayerMd = state;
            // Without this the menu would vanish while the clip is halted.
            menuTimer->stop();
            if (DispPlayerMenu == Menu_OFF) {
                showMenu();
            } else {
                setDurationStr();
                setProcBar();
                repaint();
            }
            // Counting starts over when a running clip halts: the next running notice makes it 1
            // and is dropped, the second makes it 2 and is taken.
            CntRunning = 0;
        } else if (state == GUI_PLAY_STATE_RUNNNIG && DispPlayerMenu == Menu_ON) {
            setDurationStr();
            setProcBar();
        } else {
            curPlayerMd = state;
        }
    } else if (curPlayerMd == GUI_PLAY_STATE_STOPPED || curPlayerMd == GUI_PLAY_STATE_PAUSED) {
        if (state != GUI_PLAY_STATE_RUNNNIG)
            return;
        // The first running notice after a halt still carries the old state.
        if (++CntRunning < 2)
            return;
        curPlayerMd = GUI_PLAY_STATE_RUNNNIG;
        MenuTimerRestart();
        setFilenameStr();
        setDurationStr();
        setProcBar();
        repaint();
    } else {
        curPlayerMd = state;
    }
}

// Only sets the field, without repainting or starting the popup timer, so the error has no time
// limit of its own.
void PlayerView::WaitPlaybackErrorPopup()
{
    DispPlayerPopup = Popup_ON_ERROR;
}

void PlayerView::slotMenuDisplayOff()
{
    screen::logLine("slotMenuDisplayOff", "");
    // The timer repeats, so the slot has to stop it or it would fire again every five seconds.
    menuTimer->stop();
    DispPlayerMenu = Menu_OFF;
    repaint();
    ClearAllLabel();
}

void PlayerView::slotPopupOff()
{
    screen::logLine("slotPopupOff", "");
    PopupTimer->stop();
    // When an end notice lies over an error, only the notice goes and the error stays. Any other
    // popup is removed.
    const bool err = DispPlayerPopup == Popup_ON_ERROR_AND_FIRST || DispPlayerPopup == Popup_ON_ERROR_AND_LAST;
    DispPlayerPopup = err ? Popup_ON_ERROR : Popup_OFF;
    repaint();
}

void PlayerView::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    // While the menu is hidden, a tap only brings it back, so a button under the finger is not
    // pressed unseen.
    if (DispPlayerMenu == Menu_OFF) {
        showMenu();
        MenuTimerRestart();
        return;
    }
    // Restarting the timer only while running keeps the menu up during a pause or stop.
    if (curPlayerMd == GUI_PLAY_STATE_RUNNNIG)
        MenuTimerRestart();
    // The hit number is cast straight to Icon_Select, so the numbers in playerButtons must agree
    // with that enum. Zero or less means no button.
    const int icon = touch::hit(touch::playerButtons, x, y);
    if (icon == Icon_BACKLIST)
        SaveAndExit(Icon_BACKLIST);
    else if (icon > 0)
        SetPlayerMode(static_cast<Icon_Select>(icon));
}

void PlayerView::paintEvent(QPaintEvent *)
{
    screen::fillBackground(this, gColor.Trans);
    QPainter p(this);
    p.setOpacity(1.0);
    const bool err = DispPlayerPopup == Popup_ON_ERROR || DispPlayerPopup == Popup_ON_ERROR_AND_FIRST ||
                     DispPlayerPopup == Popup_ON_ERROR_AND_LAST;
    // The order sets the layers: error backdrop, then control board, then popup on top.
    if (err)
        screen::drawImage(p, gPlayer.ErrBg.img, 0, 0);
    if (DispPlayerMenu == Menu_ON) {
        const IMAGE_Config &b = gPlayer.ControlBoard;
        screen::drawImage(p, b.img, b.X, b.Y);
        // The button shows what a tap will do, so it is the pause picture while running.
        const IMAGE_Config &pp = curPlayerMd == GUI_PLAY_STATE_RUNNNIG ? gPlayer.Pause_n : gPlayer.Play_n;
        screen::drawImage(p, pp.img, pp.X, pp.Y);
    }
    if (DispPlayerPopup == Popup_ON_FIRST || DispPlayerPopup == Popup_ON_ERROR_AND_FIRST)
        screen::drawImage(p, gPopup.PlayLast.img, 108, 52);
    else if (DispPlayerPopup == Popup_ON_LAST || DispPlayerPopup == Popup_ON_ERROR_AND_LAST)
        screen::drawImage(p, gPopup.PlayFirst.img, 108, 52);
    else if (DispPlayerPopup == Popup_ON_ERROR)
        screen::drawImage(p, gPopup.PlayError.img, 108, 52);
    publishState();
}

// The clip played and how far, the bar and the popup as painted, for the simulator's
// gui-state ("last" is the picture past the list's end, "first" the one
// before its start).
void PlayerView::publishState()
{
    // Indexed by Player_Popup, so the words must stay in the order of that enum.
    static const char *const kPopup[] = {"none", "last", "first", "error", "error+last", "error+first"};
    const int p = DispPlayerPopup;
    screen::publishLine("gui_player", published,
                        QString::asprintf("clip=%d of=%d at=%us bar=%s popup=%s", PlayerList.CurCount,
                                          int(PlayerList.str.size()), PlayerList.cur_time / 1000,
                                          DispPlayerMenu == Menu_ON ? "on" : "off",
                                          p >= 0 && p <= Popup_ON_ERROR_AND_LAST ? kPopup[p] : "?"));
}
