/*
 * Shows the video settings in five columns and changes one setting per tap. touchEvent turns a tap
 * into a column and a Video_Md, drops it if the recording format or a missing rear camera rules it
 * out, and passes it to SetVideoSub. That edits the shared zvSetupConfig in place and repaints, so
 * paintItems reads the new values back as picture numbers. While the format popup is up it takes
 * the taps instead, and the accessory-power answer comes back through accAnswered.
 */
#include "setupvideo.h"

namespace
{

// Format-free operation of the cards fixes the recording quality.
bool qualityLocked()
{
    return zvSysInit.g_forfree == 1 || zvSysInit.g_forfree == 2;
}

bool rearCam()
{
    return zvSysInit.Rearcam_Connect != 0;
}

// The picture of `v` from `pics`, or null past the end.
template <size_t N> const QString *pick(const Img_Config *const (&pics)[N], uint32_t v)
{
    // The bound keeps a stored value that has no picture from reading past the array: with three
    // pictures, 2 gives the last one and 3 gives null, which draw() skips, leaving the column
    // empty.
    return v < N ? &pics[v]->img : nullptr;
}

void draw(QPainter &p, const QString *img, int col)
{
    if (img)
        screen::drawImage(p, *img, setup::rowPictureX(col), setup::kRowY);
}

} // namespace

SetupVideoWindow::SetupVideoWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupVideoWindow");
    resize(gLcd.Width, gLcd.Height);
    // The popup belongs to g_forfree 3, while qualityLocked() looks for 1 or 2, so a page opened
    // with the popup has its quality columns unlocked.
    reqformat_popup_f = zvSysInit.g_forfree == 3 ? 1 : 0;
    screen::logLine("paintWidget");
}

void SetupVideoWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupVideoWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    // Later drawing covers earlier drawing: background and layers first, then the values, and the
    // popup last so that it lies on top.
    setup::paintLayers(p, gSetupVideo.Main.Title, &gSetupVideo.Main.Menu);
    paintItems(p);
    if (reqformat_popup_f)
        setup::paintReqFormat(p, 0);
}

void SetupVideoWindow::paintItems(QPainter &p)
{
    const SetupVideo_Main &m = gSetupVideo.Main;
    const Img_Config *const fq[] = {&m.FQuality_1, &m.FQuality_2, &m.FQuality_3};
    const Img_Config *const fb[] = {&m.FBright_1, &m.FBright_2, &m.FBright_3, &m.FBright_4, &m.FBright_5};
    // Columns alternate front and rear: 0 and 2 are front, 1, 3 and 4 are rear. A locked quality
    // shows its fixed 3Q picture, whatever bitrate is stored.
    draw(p, qualityLocked() ? &m.FQuality_3Q.img : pick(fq, zvSetupConfig.vid_enc_bitrate), 0);
    draw(p, pick(fb, zvSetupConfig.vid_brightness), 2);
    if (!rearCam()) {
        draw(p, &m.RQuality_0.img, 1);
        draw(p, &m.RBright_0.img, 3);
        draw(p, &m.Reverse_0.img, 4);
        return;
    }
    const Img_Config *const rq[] = {&m.RQuality_1, &m.RQuality_2, &m.RQuality_3};
    const Img_Config *const rb[] = {&m.RBright_1, &m.RBright_2, &m.RBright_3, &m.RBright_4, &m.RBright_5};
    const Img_Config *const rv[] = {&m.Reverse_Off, &m.Reverse_On};
    draw(p, qualityLocked() ? &m.RQuality_3Q.img : pick(rq, zvSetupConfig.vid_enc_bitrate_R), 1);
    draw(p, pick(rb, zvSetupConfig.vid_brightness_R), 3);
    draw(p, pick(rv, zvSetupConfig.flip_video), 4);
}

void SetupVideoWindow::answerFormatPopup()
{
    if (setup::answerReqFormat(accAwaited, [this] { emit GetAccStatus(); },
                               [this] { emit SystemSendCmd(scmd_TOUCHSOUND); }))
        accAnswered();
}

void SetupVideoWindow::accAnswered()
{
    setup::reqFormatAnswered(accAwaited, reqformat_popup_f, [this] { emit pressMainMenuExit(Md_SetupMain); },
                             [this] { repaint(); });
}

void SetupVideoWindow::touchEvent(int type, int x, int y)
{
    // Acting on the release alone makes one tap change a setting once.
    if (type != TOUCH_RELEASE)
        return;
    if (reqformat_popup_f) {
        answerFormatPopup();
        return;
    }
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    // Indexed by column, so the order must match the column numbers used in paintItems.
    static const Video_Md kItems[] = {VideoMd_FQUALITY, VideoMd_RQUALITY, VideoMd_FBRIGHT, VideoMd_RBRIGHT,
                                      VideoMd_REVERSE};
    const int col = setup::rowColumn(x, y);
    if (col < 0)
        return;
    const Video_Md md = kItems[col];
    // Refused taps return before the touch sound, so the user hears a click only when something
    // happens.
    if ((md == VideoMd_FQUALITY || md == VideoMd_RQUALITY) && qualityLocked())
        return;
    if ((md == VideoMd_RQUALITY || md == VideoMd_RBRIGHT || md == VideoMd_REVERSE) && !rearCam())
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetVideoSub(md);
}

void SetupVideoWindow::SetVideoSub(Video_Md md)
{
    // The limits 2 and 4 are the last picture numbers of the three qualities and five brightness
    // steps drawn in paintItems; change both together.
    switch (md) {
    case VideoMd_FQUALITY: setup::cycle(zvSetupConfig.vid_enc_bitrate, 2); break;
    case VideoMd_RQUALITY: setup::cycle(zvSetupConfig.vid_enc_bitrate_R, 2); break;
    case VideoMd_FBRIGHT: setup::cycle(zvSetupConfig.vid_brightness, 4); break;
    case VideoMd_RBRIGHT: setup::cycle(zvSetupConfig.vid_brightness_R, 4); break;
    case VideoMd_REVERSE: setup::toggle(zvSetupConfig.flip_video); break;
    default: return;
    }
    repaint();
}

void SetupVideoWindow::SaveAndExit(Icon_Select icon)
{
    // Nothing is stored here, because SetVideoSub has already written each change to
    // zvSetupConfig. Other icons leave the page open.
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupMain);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
