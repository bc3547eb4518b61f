/*
 * Shows one page of filelist as six rows and turns touch releases into tab changes, page moves,
 * play requests or leaving the screen. List changes go through filelist first and then
 * refreshList, which copies the page into the labels, the row data and the published state.
 * Playing a clip or restarting the recording is a wait: PopupWaitStatus says what is awaited,
 * blocks touches and selects any popup in paintEvent, while secTimer limits the wait. It ends when
 * the matching Wait method is called from outside, or when slotWaittimeout calls it on expiry.
 */
#include "filelistview.h"

#include "touch_areas.h"

#include "msgthread.h"
#include "platform/status.h"

#include <cstdio>
#include <cstring>

namespace
{

// The rows come last because touchBox returns BOX_ROW0 + row and touchEvent subtracts it again in
// its default case; a value added after BOX_ROW0 would be taken for a row.
enum Box { BOX_BACK, BOX_MIN, BOX_DOWN, BOX_UP, BOX_MAX, BOX_ALWAYS, BOX_EVENT, BOX_MOTION, BOX_ROW0 };

// A skin button with its touch margin.
screen::HitBox buttonBox(const ICON_Config &c, int id)
{
    return {c.X - 14, c.X + c.WID + 14, c.Y - 7, c.Y + c.HEI + 7, id};
}

// A tab without its border.
screen::HitBox tabBox(const DUALICON_Config &c, int id)
{
    return {c.X + 1, c.X + c.WID - 1, c.Y + 1, c.Y + c.HEI - 1, id};
}

const DUALICON_Config &tabOf(REC_Type t)
{
    if (t == REC_EVENT || t == REC_EVENT_REVERSED)
        return gPlayListMd.Event;
    if (t == REC_MOTION || t == REC_MOTION_REVERSED)
        return gPlayListMd.Motion;
    return gPlayListMd.Always;
}

void logList(const char *fn)
{
    printf("==== OSKE ==== %s] File[%d] Page[%d] MaxPage[%d]\n", fn, filelist.getMaxItem(), filelist.getPage(),
           filelist.getMaxPage());
}

} // namespace

QString clipRowText(REC_Type kind, const QString &name, View_List &v)
{
    static const struct {
        const char *pattern, *prefix;
    } kPatterns[] = {
        {"%c%c%c%c_%4d%2d%2d_%2d%2d%2d_%c", "alwa"},
        {"%c%c%c%c%c_%4d%2d%2d_%2d%2d%2d_%c", "event"},
        {"%c%c%c%c%c%c_%4d%2d%2d_%2d%2d%2d_%c", "motion"},
    };
    // Plain and reversed values sit in pairs, so halving gives the pattern: REC_EVENT_REVERSED is
    // 3, and 3 / 2 = 1 picks event.
    const int k = (kind >= REC_ALWAYS && kind < REC_TYPE_MAX) ? kind / 2 : 0;
    char buf[100] = {};
    strncpy(buf, name.toLocal8Bit().constData(), sizeof(buf) - 1);
    char p[7] = {}; // up to six prefix letters and their terminator
    // Cleared first, so fields the scan does not reach stay 0. Read as an event clip,
    // event_20240131_120501_F gives the date 2024.01.31, the time 12:05:01 and view F.
    v = View_List{};
    int *n[6] = {&v.tm_year, &v.tm_month, &v.tm_day, &v.tm_hour, &v.tm_min, &v.tm_sec};
    if (k == 0)
        sscanf(buf, kPatterns[0].pattern, &p[0], &p[1], &p[2], &p[3], n[0], n[1], n[2], n[3], n[4], n[5], &v.view);
    else if (k == 1)
        sscanf(buf, kPatterns[1].pattern, &p[0], &p[1], &p[2], &p[3], &p[4], n[0], n[1], n[2], n[3], n[4], n[5],
               &v.view);
    else
        sscanf(buf, kPatterns[2].pattern, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], n[0], n[1], n[2], n[3], n[4],
               n[5], &v.view);
    const char *want = kPatterns[k].prefix;
    if (strncmp(p, want, strlen(want)) != 0 || strlen(p) != strlen(want)) {
        v = View_List{};
        return "Unknown";
    }
    return QString::asprintf("%04d.%02d.%02d   %02d:%02d:%02d", v.tm_year, v.tm_month, v.tm_day, v.tm_hour, v.tm_min,
                             v.tm_sec);
}

ListViewWindow::ListViewWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("ListViewWindow");
    resize(gLcd.Width, gLcd.Height);
    secTimer = new QTimer(this);
    connect(secTimer, &QTimer::timeout, this, &ListViewWindow::slotWaittimeout);
    if (Init_FileList) {
        list_md = REC_ALWAYS;
        Init_FileList = 0;
        listmenu.Id = "always";
        listmenu.ListOrder = ORDER_NEWTIME;
        filelist.readFile(&listmenu);
    } else {
        filelist.readFile(&listmenu);
        // Goes back to the page holding the clip at PlayerList.CurCount: index 13 gives 19 / 6 =
        // 3, the page of indexes 12 to 17. It has to follow readFile, which sets the page to 1.
        filelist.setPage((PlayerList.CurCount + 1 + 5) / 6);
    }
    logList("ListViewWindow");
    strList = filelist.getFileList();
    for (QLabel *&l : FileNameLabel)
        l = new QLabel(this);
    setFilenameStr();
    placeRows();
    for (int i = 0; i < 2; i++) {
        FilePageLabel[i] = new QLabel(this);
        setListLabel(Label_Page, FilePageLabel[i]);
        screen::placeLabel(FilePageLabel[i], 402, 141 + 22 * i, 474, 161 + 22 * i);
    }
    setPageStr();
    // Reads the page text back from the labels, so it comes after setPageStr.
    publishRows();
}

ListViewWindow::~ListViewWindow()
{
    plat_status_publish("gui_list", "closed");
    delete secTimer;
    for (QLabel *l : FileNameLabel)
        delete l;
    for (QLabel *l : FilePageLabel)
        delete l;
}

void ListViewWindow::placeRows()
{
    for (int i = 0; i < 6; i++) {
        setListLabel(Label_Filename, FileNameLabel[i]);
        screen::placeLabel(FileNameLabel[i], 118, 69 + 31 * i, 395, 98 + 31 * i);
    }
}

// Empties the texts only: strList and ListView stay, so setFilenameStr can put the rows back once
// the error popup ends. The popups need this because child labels are painted over what paintEvent
// draws.
void ListViewWindow::clearRows()
{
    for (QLabel *l : FileNameLabel)
        l->clear();
}

void ListViewWindow::setFilenameStr()
{
    clearRows();
    // A short last page leaves rows unfilled; without this reset paintEvent would draw the camera
    // icons of the page before in them.
    for (View_List &v : ListView)
        v = View_List{};
    for (int i = 0; i < strList.size() && i < 6; i++)
        FileNameLabel[i]->setText(clipRowText(list_md, strList[i], ListView[i]));
}

void ListViewWindow::setPageStr()
{
    FilePageLabel[0]->setText(QString::number(filelist.getPage()));
    FilePageLabel[1]->setText(QString::number(filelist.getMaxPage()));
}

void styleListLabel(QLabel *l, bool page)
{
    const Color &c = gColor.PreviewText;
    l->setStyleSheet(page ? screen::labelStyle(142, 144, 148) : screen::labelStyle(c.r, c.g, c.b));
    l->setFont(QFont(gFont.Family, gFont.Size.PreviewDebug, 25, false));
    l->setAlignment(Qt::AlignCenter);
}

void ListViewWindow::setListLabel(Label_Type t, QLabel *l) { styleListLabel(l, t == Label_Page); }

void ListViewWindow::refreshList()
{
    strList = filelist.getFileList();
    setFilenameStr();
    setPageStr();
    repaint();
    publishRows();
}

// The clips the rows stand for, for the simulator's gui-state.
void ListViewWindow::publishRows() const
{
    QStringList names;
    for (int i = 0; i < strList.size() && i < 6; i++)
        names << strList[i].section('/', -1);
    plat_status_publish("gui_list", "kind=%s page=%s rows=%s", listmenu.Id.toUtf8().constData(),
                        pageText().toUtf8().constData(), names.join(',').toUtf8().constData());
}

void ListViewWindow::SetReadFileList(REC_Select sel)
{
    // Has to run first, as readFile takes the folder and the order from listmenu.
    selectListKind(sel);
    filelist.readFile(&listmenu);
    logList("SetReadFileList");
    refreshList();
}

void ListViewWindow::PaintListPageScroll(SCROLL_Type t)
{
    // Indexed by SCROLL_Type and giving the codes of FileList::Scroll: PAGE_UP moves to the next,
    // higher page number and PAGE_DOWN to the one before.
    static const int kScroll[] = {1, 0, 2, 3};
    filelist.Scroll(kScroll[t]);
    refreshList();
}

void ListViewWindow::restartWait(int ms)
{
    secTimer->stop();
    secTimer->setInterval(ms);
    secTimer->start();
}

void ListViewWindow::SetPlayVideo(LIST_NUM num)
{
    // On a short page a row can be touched that has no clip.
    if (num >= strList.size() || filelist.getMaxItem() == 0)
        return;
    const char *prefix = clipFolderPrefix(listmenu.Id);
    if (!prefix)
        return;
    PlayerList.Dir = prefix;
    const QString full = PlayerList.Dir + strList[num];
    printf("==== OSKE ==== %s] [%d][%s]\n", "SetPlayVideo", num, full.toLocal8Bit().constData());
    PlayerList.str = filelist.getFileListAll();
    // The index in the whole list, not in the page: row 1 of page 3 is (3 - 1) * 6 + 1 = 13. The
    // constructor uses it to find the page again.
    PlayerList.CurCount = (filelist.getPage() - 1) * 6 + num;
    printf("==== OSKE ==== %s] Num[%d] Dir[%s] Cur Filename: [%s] \n", "SetPlayVideo", num,
           PlayerList.Dir.toLocal8Bit().constData(), full.toLocal8Bit().constData());
    PlayerList.error = GUI_PLAY_NO_ERR;
    PlayerList.state = GUI_PLAY_STATE_STOPPED;
    if (gStatusRec != 0) {
        FileListExit();
        return;
    }
    // A path the open request cannot carry fails now, not after the wait.
    if (!pathFits(full, 50)) {
        WaitPlaybackErrorPopup();
        return;
    }
    emit goPlayVideo(full);
    // From here touches are ignored. WaitVideoStartandGoPlayback or WaitPlaybackErrorPopup ends
    // the wait; with neither inside 20 s, the timeout goes on to playback as well.
    PopupWaitStatus = WMd_GO_PLAYBACK;
    restartWait(20000);
}

// Leaves at once when gStatusRec is non-zero. Otherwise it asks for the recording to start and
// stays under the popup until WaitRecStartExitandGoMainMenu is called or the timer runs out. The
// status is set before repaint, since paintEvent chooses the popup by it.
void ListViewWindow::FileListExit()
{
    if (gStatusRec != 0) {
        emit PlayerSendCmd(vcmd_VIEW);
        emit pressMainMenuExit(Md_Menu);
        return;
    }
    PopupWaitStatus = WMd_REC_START;
    clearRows();
    repaint();
    restartWait(ZvRec.Mode != REC_MODE_DRIVING ? 3000 : 20000);
    emit PlayerSendCmd(vcmd_RECSTART);
}

void ListViewWindow::WaitRecStartExitandGoMainMenu()
{
    screen::logLine("WaitRecStartExitandGoMainMenu");
    secTimer->stop();
    emit PlayerSendCmd(vcmd_VIEW);
    emit pressMainMenuExit(Md_Menu);
}

void ListViewWindow::WaitVideoStartandGoPlayback()
{
    screen::logLine("WaitVideoStartandGoPlayback");
    secTimer->stop();
    emit pressMainMenuExit(Md_Playback);
}

void ListViewWindow::WaitPlaybackErrorPopup()
{
    // Replaces a running 20 s wait by the 3 s the error stays up; slotWaittimeout then brings the
    // rows back and lets touches through again.
    restartWait(3000);
    PopupWaitStatus = WMd_ERROR;
    clearRows();
    repaint();
}

// secTimer repeats, so the handled cases stop it, directly or in the method they call. An expired
// wait for recording or playback takes the same way out as the answer it waited for.
void ListViewWindow::slotWaittimeout()
{
    switch (PopupWaitStatus) {
    case WMd_REC_START:
        screen::logLine("slotWaittimeout", "WMd_REC_START");
        WaitRecStartExitandGoMainMenu();
        break;
    case WMd_ERROR:
        secTimer->stop();
        PopupWaitStatus = WMd_NONE;
        setFilenameStr();
        placeRows();
        repaint();
        break;
    case WMd_GO_PLAYBACK:
        screen::logLine("slotWaittimeout", "WMd_GO_PLAYBACK");
        WaitVideoStartandGoPlayback();
        break;
    default:
        break;
    }
}

int ListViewWindow::touchBox(int x, int y) const
{
    const PlayListMd_Config &m = gPlayListMd;
    const screen::HitBox boxes[8] = {
        buttonBox(m.Back, BOX_BACK),         buttonBox(m.Scroll_DownMin, BOX_MIN), buttonBox(m.Scroll_Down, BOX_DOWN),
        buttonBox(m.Scroll_Up, BOX_UP),      buttonBox(m.Scroll_UpMax, BOX_MAX),   tabBox(m.Always, BOX_ALWAYS),
        tabBox(m.Event, BOX_EVENT),          tabBox(m.Motion, BOX_MOTION),
    };
    const int box = screen::hitTest(boxes, 8, x, y);
    if (box >= 0)
        return box;
    // Tried only when no button or tab is hit. Row 2 comes back as 8 + 2 = 10.
    const int row = touch::hit(touch::listRows, x, y);
    return row < 0 ? -1 : BOX_ROW0 + row;
}

void ListViewWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE || PopupWaitStatus != WMd_NONE)
        return;
    const int box = touchBox(x, y);
    // Returns before the sound is sent, so the event tab stays silent unless microSD is 1; its
    // clips lie under /mnt/mmc2.
    if (box < 0 || (box == BOX_EVENT && zvSysInit.microSD != 1))
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    switch (box) {
    case BOX_BACK: FileListExit(); break;
    case BOX_MIN: PaintListPageScroll(PAGE_MIN); break;
    case BOX_DOWN: PaintListPageScroll(PAGE_DOWN); break;
    case BOX_UP: PaintListPageScroll(PAGE_UP); break;
    case BOX_MAX: PaintListPageScroll(PAGE_MAX); break;
    case BOX_ALWAYS: SetReadFileList(SEL_ALWAYS); break;
    case BOX_EVENT: SetReadFileList(SEL_EVENT); break;
    case BOX_MOTION: SetReadFileList(SEL_MOTION); break;
    default: SetPlayVideo(static_cast<LIST_NUM>(box - BOX_ROW0)); break;
    }
}

void ListViewWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "ListViewWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    p.setOpacity(1.0);
    screen::drawImage(p, gPlayListMd.Bg, 0, 0);
    const DUALICON_Config &tab = tabOf(list_md);
    // Even values of list_md are the newest-first ones and get imgDown; the odd, reversed ones get
    // imgUp.
    screen::drawImage(p, (list_md % 2 == 0) ? tab.imgDown : tab.imgUp, tab.X, tab.Y);
    // The step of 31 matches the label step in placeRows; change both together.
    for (int i = 0; i < 6; i++) {
        if (ListView[i].view == 'F')
            screen::drawImage(p, gPlayListMd.Front.img, 42, 71 + 31 * i);
        else if (ListView[i].view == 'R')
            screen::drawImage(p, gPlayListMd.Rear.img, 42, 71 + 31 * i);
    }
    if (PopupWaitStatus == WMd_REC_START) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, gPopup.RecStart.img, 110, 63);
    } else if (PopupWaitStatus == WMd_ERROR) {
        screen::drawImage(p, gPopup.PlayError.img, 108, 52);
    }
}
