// The clip-file list and the clip list screen: folders, order, pages, tabs,
// rows, boxes and the waits around playback and the restart of recording.
#include "panel_fixture.h"

#include "config.h"
#include "filelistview.h"
#include "player.h"

#include <QDir>
#include <gtest/gtest.h>

namespace
{

// Gives the list and its screen a known layout, order and kind. Clips are real files under the
// board tree, and the tests send touches, then compare the recorded signals and the global state.
class ListTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // Runs first, since it also clears the setup globals that the tests then build on.
        PanelTest::SetUp();
        ZvRec = ZvRecState_Config{};
        gStatusRec = 0;
        PopupWaitStatus = WMd_NONE;
        PlayerList = Playerlist_Config{};
        list_md = REC_ALWAYS;
        listmenu.Id = "always";
        listmenu.ListOrder = ORDER_NEWTIME;
        gPlayListMd = PlayListMd_Config{};
        // The numbers of a box are x, width, y and height, as the touches below bear out: 430, 90
        // hits Scroll_Up, which spans x 420 to 460 and y 80 to 110. Scroll_Up leads to the next
        // page and Scroll_Down to the previous one.
        gPlayListMd.Back = {"", 10, 30, 230, 30};
        gPlayListMd.Scroll_Up = {"", 420, 40, 80, 30};
        gPlayListMd.Scroll_Down = {"", 420, 40, 200, 30};
        gPlayListMd.Always = {"", "", 120, 80, 20, 40};
        gPlayListMd.Event = {"", "", 210, 80, 20, 40};
        gPlayListMd.Motion = {"", "", 300, 80, 20, 40};
        // QImage::save does not create folders, so image() needs this one in place.
        QDir().mkpath(QString::fromStdString(bp("/skin")));
    }
    // n always clips, the newest named with index 0.
    void clips(int n)
    {
        // The age is n - i seconds. Of 13 clips, clip 0 is 13 seconds old and clip 12 just 1, so
        // newest first begins with 08:00:12.
        for (int i = 0; i < n; i++)
            clip("/mnt/mmc/AlwaysMovie", QString::asprintf("alwa_20240315_08%02d%02d_F.avi", i / 60, i % 60), n - i);
    }
    QString image(const char *name, QColor c)
    {
        // A plain 8 x 8 square in one colour: a single pixel read with at() is enough to tell
        // which picture was painted. The path returned is the board path, while the file is saved
        // below the test's own root.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(c);
        const QString path = QString("/skin/%1.png").arg(name);
        img.save(QString::fromStdString(bp(path.toStdString())));
        return path;
    }
    // grab() renders the widget into a pixmap even when it is not on screen, so the pixel reflects
    // the current state.
    static QColor at(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
};

// Signals of the list screen as text, in order.
void record(ListViewWindow *s, QStringList *out)
{
    QObject::connect(s, &ListViewWindow::pressMainMenuExit, [out](Md_Mode m) { *out << QString("exit %1").arg(m); });
    // System commands are recorded as "sound" without looking at their value.
    QObject::connect(s, &ListViewWindow::SystemSendCmd, [out](zvSystem_cmd) { *out << "sound"; });
    QObject::connect(s, &ListViewWindow::PlayerSendCmd, [out](zvVideo_cmd c) { *out << QString("cmd %1").arg(c); });
    QObject::connect(s, &ListViewWindow::goPlayVideo, [out](QString p) { *out << "play " + p; });
}

// ---------------------------------------------------------------- model

TEST_F(ListTest, EmptyOrMissingFolder)
{
    FileList l;
    EXPECT_EQ(l.getMaxItem(), 0);
    l.readFile(&listmenu);
    EXPECT_EQ(l.getMaxItem(), 0);
    // An empty list still counts as one page, so the page text has no zero in it.
    EXPECT_EQ(l.getMaxPage(), 1);
    EXPECT_TRUE(l.getFileList().isEmpty());
    // Scroll(1) goes forward and Scroll(0) back; with a single page neither moves.
    l.Scroll(1);
    EXPECT_EQ(l.getPage(), 1);
    l.Scroll(0);
    EXPECT_EQ(l.getPage(), 1);
    EXPECT_EQ(l.getFileName(0), "") << "nothing beyond the list";
}

TEST_F(ListTest, PagesOrderAndFolderContents)
{
    // A page holds six clips: 6 fit on one page, 7 leave one clip on a second, and 13 need three
    // pages.
    struct {
        int n, pages, lastPage;
    } rows[] = {{6, 1, 6}, {7, 2, 1}, {12, 2, 6}, {13, 3, 1}};
    for (auto r : rows) {
        // Starts from an empty folder, so the count covers this row's clips alone.
        QDir(QString::fromStdString(bp("/mnt/mmc/AlwaysMovie"))).removeRecursively();
        clips(r.n);
        FileList l;
        l.readFile(&listmenu);
        EXPECT_EQ(l.getMaxItem(), r.n);
        EXPECT_EQ(l.getMaxPage(), r.pages) << r.n;
        // Scroll(2) jumps to the last page and Scroll(3) to the first.
        l.Scroll(2);
        EXPECT_EQ(l.getFileList().size(), r.lastPage) << r.n;
        l.Scroll(1);
        EXPECT_EQ(l.getPage(), r.pages) << "next stops at the last page";
        l.Scroll(3);
        EXPECT_EQ(l.getPage(), 1);
    }
    FileList l;
    l.readFile(&listmenu);
    EXPECT_EQ(l.getFileList().first(), "alwa_20240315_080012_F.avi") << "newest first";
    EXPECT_EQ(l.getFileName(0), "/mnt/mmc/AlwaysMovie/alwa_20240315_080012_F.avi") << "a board path";
    // The 13 clips have indexes 0 to 12, so 13 is the first one past the end. It gives an empty
    // name, as a negative index does.
    EXPECT_EQ(l.getFileName(13), "");
    EXPECT_EQ(l.getFileName(-1), "");
    listmenu.ListOrder = ORDER_OLDTIME;
    l.readFile(&listmenu);
    l.Scroll(2);
    EXPECT_EQ(l.getFileList().last(), "alwa_20240315_080012_F.avi") << "oldest first: newest is last";
    // setPage does not pull the number back into range: page 9 of 3 is accepted and simply has no
    // clips.
    l.setPage(9);
    EXPECT_TRUE(l.getFileList().isEmpty());

    // Of these three files just notes.txt is counted, which makes 13 + 1 = 14.
    clip("/mnt/mmc/AlwaysMovie/sub", "alwa_20240315_090000_F.avi", 0);
    clip("/mnt/mmc/AlwaysMovie", "notes.txt", 0);
    clip("/mnt/mmc/AlwaysMovie", ".hidden", 0);
    l.readFile(&listmenu);
    EXPECT_EQ(l.getMaxItem(), 14) << "any extension counts; sub-folders and hidden files do not";

    clip("/mnt/mmc2/EventMovie", "event_20240315_080000_R.avi", 0);
    listmenu.Id = "event";
    l.readFile(&listmenu);
    // The id selects the folder, and event clips are on the second card's mount point.
    EXPECT_EQ(l.folder(), "/mnt/mmc2/EventMovie");
    EXPECT_EQ(l.getMaxItem(), 1);
}

TEST_F(ListTest, TabRule)
{
    // Choosing the kind already shown flips between newest and oldest first. Choosing another kind
    // starts it at newest first, even when the old kind was reversed.
    struct {
        REC_Type from;
        REC_Select sel;
        REC_Type to;
        List_Order order;
        const char *id;
    } rows[] = {
        {REC_ALWAYS, SEL_ALWAYS, REC_ALWAYS_REVERSED, ORDER_OLDTIME, "always"},
        {REC_ALWAYS_REVERSED, SEL_ALWAYS, REC_ALWAYS, ORDER_NEWTIME, "always"},
        {REC_ALWAYS_REVERSED, SEL_MOTION, REC_MOTION, ORDER_NEWTIME, "motion"},
        {REC_MOTION, SEL_MOTION, REC_MOTION_REVERSED, ORDER_OLDTIME, "motion"},
        {REC_EVENT, SEL_EVENT, REC_EVENT_REVERSED, ORDER_OLDTIME, "event"},
        {REC_EVENT_REVERSED, SEL_ALWAYS, REC_ALWAYS, ORDER_NEWTIME, "always"},
        {REC_MOTION_REVERSED, SEL_EVENT, REC_EVENT, ORDER_NEWTIME, "event"},
    };
    for (auto r : rows) {
        // Just the kind is set up here. The order and id are left over from the previous row, so
        // selectListKind has to set both.
        list_md = r.from;
        selectListKind(r.sel);
        EXPECT_EQ(list_md, r.to) << r.from << " " << r.sel;
        EXPECT_EQ(listmenu.ListOrder, r.order);
        EXPECT_EQ(listmenu.Id, r.id);
    }
}

// ---------------------------------------------------------------- screen

TEST_F(ListTest, RowTextsAndMarks)
{
    // The name's prefix must fit the kind, reversed or not. A wrong prefix or a name too short to
    // hold a date gives "Unknown" and a view of 0.
    struct {
        REC_Type kind;
        const char *name, *text;
        char view;
    } rows[] = {
        {REC_ALWAYS, "alwa_20240315_081502_F.avi", "2024.03.15   08:15:02", 'F'},
        {REC_ALWAYS_REVERSED, "alwa_20240315_081502_R.avi", "2024.03.15   08:15:02", 'R'},
        {REC_EVENT, "event_20231231_235959_R.avi", "2023.12.31   23:59:59", 'R'},
        {REC_MOTION, "motion_20240101_000000_F.avi", "2024.01.01   00:00:00", 'F'},
        {REC_ALWAYS, "event_20231231_235959_R.avi", "Unknown", 0},
        {REC_MOTION, "alwa_20240315_081502_F.avi", "Unknown", 0},
        {REC_ALWAYS, "x", "Unknown", 0},
    };
    for (auto r : rows) {
        // A new object for each name, so a view letter cannot be left over from the row before.
        View_List v;
        EXPECT_EQ(clipRowText(r.kind, r.name, v), r.text) << r.name;
        EXPECT_EQ(v.view, r.view) << r.name;
    }
    clips(3);
    gPlayListMd.Front.img = image("front", Qt::green);
    // Init_FileList set to 1 means the list is entered from the menu, and the constructor then
    // drops the motion kind set on the next line.
    Init_FileList = 1;
    list_md = REC_MOTION;
    ListViewWindow w(nullptr);
    EXPECT_EQ(list_md, REC_ALWAYS) << "from the menu: always, newest first";
    EXPECT_EQ(w.rowText(0), "2024.03.15   08:00:02");
    EXPECT_EQ(w.rowText(3), "");
    EXPECT_EQ(w.pageText(), "1/1");
    // Rows are 31 pixels apart. The third clip's front mark is at y = 72 + 62 = 134, and the
    // fourth row at 165 has no clip and so no mark.
    EXPECT_EQ(at(&w, 43, 72 + 31 * 2), QColor(Qt::green));
    EXPECT_NE(at(&w, 43, 72 + 31 * 3), QColor(Qt::green));
}

TEST_F(ListTest, BoxesAndPaging)
{
    clips(13);
    Init_FileList = 1;
    ListViewWindow w(nullptr);
    QStringList out;
    record(&w, &out);
    // The box accepts touches up to 14 pixels left of it and 7 above: 406, 73 still counts, while
    // 405 in the next touch does not.
    w.touchEvent(TOUCH_RELEASE, 420 - 14, 80 - 7); // next page, margin corner
    EXPECT_EQ(w.pageText(), "2/3");
    w.touchEvent(TOUCH_RELEASE, 420 - 15, 80); // outside the margin
    EXPECT_EQ(w.pageText(), "2/3");
    w.touchEvent(TOUCH_RELEASE, 430, 90);
    w.touchEvent(TOUCH_RELEASE, 430, 90);
    EXPECT_EQ(w.pageText(), "3/3") << "stays on the last page";
    // Newest first, the thirteenth and last clip is the oldest, 08:00:00.
    EXPECT_EQ(w.rowText(0), "2024.03.15   08:00:00");
    w.touchEvent(TOUCH_RELEASE, 430, 210);
    EXPECT_EQ(w.pageText(), "2/3");
    // Four accepted touches: three forward, including the one that could not leave the last page,
    // and one back.
    EXPECT_EQ(out.count("sound"), 4) << "none for the touch outside";

    out.clear();
    w.touchEvent(TOUCH_RELEASE, 210, 30); // event tab border
    w.touchEvent(TOUCH_RELEASE, 215, 30); // event tab, no microSD card
    EXPECT_TRUE(out.isEmpty()) << "no event tab without a microSD card";
    zvSysInit.microSD = 1;
    w.touchEvent(TOUCH_RELEASE, 215, 30);
    EXPECT_EQ(list_md, REC_EVENT);
    EXPECT_EQ(out, QStringList({"sound"}));
    // The first touch moves from event to always, newest first; the second reverses it.
    w.touchEvent(TOUCH_RELEASE, 125, 30);
    w.touchEvent(TOUCH_RELEASE, 125, 30);
    EXPECT_EQ(list_md, REC_ALWAYS_REVERSED);
    EXPECT_EQ(w.pageText(), "1/3");
}

TEST_F(ListTest, RowsPlayTheirClip)
{
    clips(3);
    Init_FileList = 1;
    ListViewWindow w(nullptr);
    QStringList out;
    record(&w, &out);
    w.touchEvent(TOUCH_RELEASE, 118, 80);
    EXPECT_TRUE(out.isEmpty()) << "x 118 is outside the rows";
    // Row 3 at y = 70 + 93 = 163 is inside the list area but has no clip.
    w.touchEvent(TOUCH_RELEASE, 300, 70 + 31 * 3);
    EXPECT_EQ(out, QStringList({"sound"})) << "row 4 of 3: a sound, nothing played";
    EXPECT_EQ(PopupWaitStatus, WMd_NONE);
    out.clear();
    // Row 1 at y = 101 is the second newest clip, 08:00:01.
    w.touchEvent(TOUCH_RELEASE, 395, 70 + 31);
    EXPECT_EQ(out, QStringList({"sound", "play /mnt/mmc/AlwaysMovie/alwa_20240315_080001_F.avi"}));
    EXPECT_EQ(PopupWaitStatus, WMd_GO_PLAYBACK);
    // The index counts from 0. Dir ends in a slash and str holds the whole list, so the player can
    // step to the neighbours without reading the folder again.
    EXPECT_EQ(PlayerList.CurCount, 1);
    EXPECT_EQ(PlayerList.Dir, "/mnt/mmc/AlwaysMovie/");
    EXPECT_EQ(PlayerList.str.size(), 3);
    EXPECT_EQ(w.waitTimer()->interval(), 20000);
    w.touchEvent(TOUCH_RELEASE, 395, 70);
    EXPECT_EQ(out.size(), 2) << "touches wait for the player";

    out.clear();
    // The failure notice replaces the 20 second wait by a 3 second error popup. The rows are
    // hidden while it is up and return when it times out.
    w.WaitPlaybackErrorPopup();
    EXPECT_EQ(PopupWaitStatus, WMd_ERROR);
    EXPECT_EQ(w.rowText(0), "");
    EXPECT_EQ(w.waitTimer()->interval(), 3000);
    w.slotWaittimeout();
    EXPECT_EQ(PopupWaitStatus, WMd_NONE);
    EXPECT_EQ(w.rowText(0), "2024.03.15   08:00:02");

    // This time no error arrives, and the timeout itself leads on to the player.
    w.touchEvent(TOUCH_RELEASE, 300, 75);
    w.slotWaittimeout();
    EXPECT_EQ(out.last(), QString("exit %1").arg(Md_Playback)) << "the player opens after the wait anyway";
}

TEST_F(ListTest, PathsTheRequestCannotCarryFailAtOnce)
{
    // The full path has 71 characters, 21 for the folder and 50 for the name, against 47 for an
    // ordinary clip name.
    clip("/mnt/mmc/AlwaysMovie", "alwa_20240315_081502_F_with_a_much_longer_name.avi", 0);
    Init_FileList = 1;
    ListViewWindow w(nullptr);
    QStringList out;
    record(&w, &out);
    w.touchEvent(TOUCH_RELEASE, 300, 75);
    EXPECT_EQ(out, QStringList({"sound"})) << "nothing is sent";
    EXPECT_EQ(PopupWaitStatus, WMd_ERROR);
}

TEST_F(ListTest, LeavingRestartsRecording)
{
    clips(8);
    // The wait depends on the recording mode: 3 seconds when parking, 20 when driving.
    struct {
        int mode, rec;
        int ms;
    } rows[] = {{REC_MODE_PARKING, 0, 3000}, {REC_MODE_DRIVING, 0, 20000}};
    for (auto r : rows) {
        PopupWaitStatus = WMd_NONE;
        ZvRec.Mode = r.mode;
        Init_FileList = 1;
        ListViewWindow w(nullptr);
        QStringList out;
        record(&w, &out);
        w.touchEvent(TOUCH_RELEASE, 30, 230);
        EXPECT_EQ(out, QStringList({"sound", QString("cmd %1").arg(vcmd_RECSTART)}));
        EXPECT_EQ(PopupWaitStatus, WMd_REC_START);
        EXPECT_EQ(w.waitTimer()->interval(), r.ms);
        w.slotWaittimeout();
        // The first two entries, the sound and the restart command, were checked above; the
        // timeout adds the view command and then the exit.
        EXPECT_EQ(out.mid(2), QStringList({QString("cmd %1").arg(vcmd_VIEW), QString("exit %1").arg(Md_Menu)}));
    }
    // Recording already runs again: a row leaves for the menu.
    PopupWaitStatus = WMd_NONE;
    // With recording running the touch neither plays the clip nor starts a wait.
    gStatusRec = 1;
    ListViewWindow w(nullptr);
    QStringList out;
    record(&w, &out);
    w.touchEvent(TOUCH_RELEASE, 300, 75);
    EXPECT_EQ(out, QStringList({"sound", QString("cmd %1").arg(vcmd_VIEW), QString("exit %1").arg(Md_Menu)}));
}

TEST_F(ListTest, BackFromThePlayerShowsThePageOfTheClip)
{
    clips(13);
    listmenu.ListOrder = ORDER_OLDTIME;
    list_md = REC_ALWAYS_REVERSED;
    // With Init_FileList at 0 the constructor keeps the kind and order and takes the page from the
    // player's index: 6 / 6 + 1 = 2. Oldest first, index 6 is 08:00:06 and heads that page.
    Init_FileList = 0;
    PlayerList.CurCount = 6;
    ListViewWindow w(nullptr);
    EXPECT_EQ(w.pageText(), "2/3");
    EXPECT_EQ(list_md, REC_ALWAYS_REVERSED) << "kind and order kept";
    EXPECT_EQ(w.rowText(0), "2024.03.15   08:00:06");
}

// ---------------------------------------------------------------- player

void record(PlayerView *s, QStringList *out)
{
    // System commands are not recorded here, so the player tests compare player commands and exits
    // alone.
    QObject::connect(s, &PlayerView::pressMainMenuExit, [out](Md_Mode m) { *out << QString("exit %1").arg(m); });
    QObject::connect(s, &PlayerView::PlayerSendCmd, [out](zvVideo_cmd c) { *out << QString("cmd %1").arg(c); });
}

// Builds the expected text in the form that record() writes, so sequences can be compared as whole
// lists.
QStringList cmds(std::initializer_list<int> l)
{
    QStringList out;
    for (int c : l)
        out << QString("cmd %1").arg(c);
    return out;
}

// Adds a list of three clips with the middle one current, so a step is possible both ways. The
// pictures have different colours, and the pause and play pictures share one place, so a single
// pixel there tells which is shown.
class PlayerTest : public ListTest
{
protected:
    void SetUp() override
    {
        // Comes first because it resets PlayerList, which is filled below.
        ListTest::SetUp();
        PlayerList.str = QStringList({"a.avi", "b.avi", "c.avi"});
        PlayerList.Dir = "/mnt/mmc/AlwaysMovie/";
        PlayerList.CurCount = 1;
        gPlayer = PlayerMd_Config{};
        gPlayer.Pause_n = {image("pause", Qt::green), 170, 230};
        gPlayer.Play_n = {image("play", Qt::blue), 170, 230};
        gPlayer.ErrBg.img = image("errbg", Qt::red);
        gPopup.PlayLast.img = image("last", Qt::yellow);
        gPopup.PlayFirst.img = image("first", Qt::cyan);
        gPopup.PlayError.img = image("err", Qt::magenta);
    }
};

TEST_F(PlayerTest, TimesAndBar)
{
    // Times are in milliseconds, and minutes run past 59 without turning into hours. The bar is
    // 340 wide and rounds down: 65000 * 340 / 180000 = 122.8 gives 122. A duration of 0 gives an
    // empty bar. In the last row the product 7200000 * 340 is above the range of a signed 32-bit
    // int.
    struct {
        unsigned cur, dur;
        const char *curText, *durText;
        int bar;
    } rows[] = {
        {65000, 180000, "01:05", "03:00", 122},
        {0, 6000000, "00:00", "100:00", 0},
        {1000, 0, "00:01", "00:00", 0},
        {180000, 180000, "03:00", "03:00", 340},
        {7200000, 14400000, "120:00", "240:00", 170},
    };
    for (auto r : rows) {
        PlayerList.cur_time = r.cur;
        PlayerList.duration = r.dur;
        PlayerView v(nullptr);
        EXPECT_EQ(v.curText(), r.curText);
        EXPECT_EQ(v.totalText(), r.durText);
        EXPECT_EQ(v.barWidth(), r.bar) << r.cur << "/" << r.dur;
        EXPECT_EQ(v.fileText(), "b.avi");
    }
    // Three clips have indexes 0 to 2, so 3 is just past the end.
    PlayerList.CurCount = 3;
    PlayerView v(nullptr);
    EXPECT_EQ(v.fileText(), "") << "an index outside the list names nothing";
}

TEST_F(PlayerTest, MenuHidesAndTouchesShowItFirst)
{
    PlayerView v(nullptr);
    QStringList out;
    record(&v, &out);
    EXPECT_EQ(v.hideTimer()->interval(), 5000);
    EXPECT_TRUE(v.hideTimer()->isActive());
    EXPECT_EQ(at(&v, 171, 231), QColor(Qt::green)) << "pause picture while running";
    // The slot is called in place of waiting five seconds. With the menu off the file name is
    // empty as well.
    v.slotMenuDisplayOff();
    EXPECT_EQ(v.menu(), PlayerView::Menu_OFF);
    EXPECT_EQ(v.fileText(), "");
    v.touchEvent(TOUCH_RELEASE, 200, 250);
    EXPECT_TRUE(out.isEmpty()) << "the first touch only shows the menu";
    EXPECT_EQ(v.menu(), PlayerView::Menu_ON);
    v.touchEvent(TOUCH_RELEASE, 200, 250);
    EXPECT_EQ(out, cmds({vcmd_PAUSE}));
    EXPECT_EQ(at(&v, 171, 231), QColor(Qt::green)) << "the picture waits for the notice";
    // The state and the picture change with this notice, not with the touch that sent the pause
    // command.
    v.SetPlaybackState(GUI_PLAY_STATE_PAUSED);
    EXPECT_EQ(at(&v, 171, 231), QColor(Qt::blue));
    EXPECT_FALSE(v.hideTimer()->isActive()) << "the menu stays while paused";
    v.touchEvent(TOUCH_RELEASE, 200, 250);
    EXPECT_EQ(out.last(), QString("cmd %1").arg(vcmd_RESUME));
    // After a pause the first running notice is passed over, so the mode and the play picture stay
    // until the second one.
    v.SetPlaybackState(GUI_PLAY_STATE_RUNNNIG);
    EXPECT_EQ(v.playerMode(), GUI_PLAY_STATE_PAUSED) << "the first running notice after a pause does not count";
    EXPECT_EQ(at(&v, 171, 231), QColor(Qt::blue));
    v.SetPlaybackState(GUI_PLAY_STATE_RUNNNIG);
    EXPECT_EQ(v.playerMode(), GUI_PLAY_STATE_RUNNNIG);
    EXPECT_EQ(at(&v, 171, 231), QColor(Qt::green));
    EXPECT_TRUE(v.hideTimer()->isActive());
    v.SetPlaybackState(GUI_PLAY_STATE_STOPPED);
    v.touchEvent(TOUCH_RELEASE, 200, 250);
    EXPECT_EQ(out.last(), QString("cmd %1").arg(vcmd_PLAYSTART)) << "stopped: play the same clip again";
}

TEST_F(PlayerTest, StepsAndTheEnds)
{
    PlayerView v(nullptr);
    QStringList out;
    record(&v, &out);
    // A step closes the old clip before it opens and starts the new one, so the order of the four
    // commands matters.
    v.touchEvent(TOUCH_RELEASE, 250, 223);
    EXPECT_EQ(out, cmds({vcmd_STOP, vcmd_ClOSE, vcmd_OPEN, vcmd_PLAYSTART}));
    EXPECT_EQ(PlayerList.CurCount, 2);
    EXPECT_EQ(v.fileText(), "c.avi");
    out.clear();
    v.touchEvent(TOUCH_RELEASE, 318, 271);
    EXPECT_TRUE(out.isEmpty()) << "nothing beyond the last clip";
    // Popup names and pictures cross over: going past the last clip gives Popup_ON_FIRST with the
    // PlayLast picture, and going before the first gives Popup_ON_LAST with PlayFirst.
    EXPECT_EQ(v.popup(), PlayerView::Popup_ON_FIRST);
    EXPECT_EQ(at(&v, 109, 53), QColor(Qt::yellow)) << "the last-clip picture";
    EXPECT_EQ(v.popupTimer()->interval(), 3000);
    v.slotPopupOff();
    EXPECT_EQ(v.popup(), PlayerView::Popup_OFF);

    // The menu is switched off between the error and the stop, so that its return can be credited
    // to the stop notice.
    v.WaitPlaybackErrorPopup();
    v.slotMenuDisplayOff();
    v.SetPlaybackState(GUI_PLAY_STATE_STOPPED);
    EXPECT_EQ(v.menu(), PlayerView::Menu_ON) << "a stop brings the menu back";
    EXPECT_FALSE(v.hideTimer()->isActive());
    EXPECT_EQ(at(&v, 5, 5), QColor(Qt::red));
    EXPECT_EQ(at(&v, 109, 53), QColor(Qt::magenta));
    // The current clip is still the last, so the end notice joins the error. Its timeout removes
    // just the end notice.
    v.touchEvent(TOUCH_RELEASE, 250, 250);
    EXPECT_EQ(v.popup(), PlayerView::Popup_ON_ERROR_AND_FIRST);
    v.slotPopupOff();
    EXPECT_EQ(v.popup(), PlayerView::Popup_ON_ERROR) << "the error stays until another clip";
    // A step back to a clip that exists clears the error and lowers the index from 2 to 1.
    v.touchEvent(TOUCH_RELEASE, 100, 250);
    EXPECT_EQ(v.popup(), PlayerView::Popup_OFF);
    EXPECT_EQ(PlayerList.CurCount, 1);

    PlayerList.CurCount = 0;
    v.touchEvent(TOUCH_RELEASE, 88, 240);
    EXPECT_EQ(v.popup(), PlayerView::Popup_ON_LAST);
    EXPECT_EQ(at(&v, 109, 53), QColor(Qt::cyan)) << "the first-clip picture";

    out.clear();
    v.touchEvent(TOUCH_RELEASE, 396, 240);
    // Playback is paused, stopped and closed before the exit to the list is signalled.
    EXPECT_EQ(out, cmds({vcmd_PAUSE, vcmd_STOP, vcmd_ClOSE}) << QString("exit %1").arg(Md_List));
}

// A clip whose path the open request cannot carry: the step shows the
// playback error the list shows, opens nothing, and the next step goes on.
TEST_F(PlayerTest, AStepOntoAPathThatCannotBeSentShowsTheError)
{
    // The middle path is 21 + 64 = 85 characters long, while its neighbours stay short.
    PlayerList.str = QStringList({"a.avi", QString(60, 'x') + ".avi", "c.avi"});
    PlayerList.CurCount = 0;
    PlayerView v(nullptr);
    QStringList out;
    record(&v, &out);
    v.touchEvent(TOUCH_RELEASE, 250, 223);
    EXPECT_EQ(out, cmds({vcmd_STOP, vcmd_ClOSE, vcmd_OPEN})) << "the old clip stops; the open is refused";
    // The index moves although the open was refused. That is why the next step reaches c.avi and
    // does not try the same clip again.
    EXPECT_EQ(PlayerList.CurCount, 1);
    EXPECT_EQ(v.popup(), PlayerView::Popup_ON_ERROR);
    EXPECT_EQ(v.playerMode(), GUI_PLAY_STATE_STOPPED);
    EXPECT_EQ(v.menu(), PlayerView::Menu_ON);
    EXPECT_EQ(at(&v, 109, 53), QColor(Qt::magenta)) << "the playback-error picture";
    out.clear();
    v.touchEvent(TOUCH_RELEASE, 250, 223);
    EXPECT_EQ(out, cmds({vcmd_STOP, vcmd_ClOSE, vcmd_OPEN, vcmd_PLAYSTART}));
    EXPECT_EQ(v.fileText(), "c.avi");
    EXPECT_EQ(v.popup(), PlayerView::Popup_OFF);
}

// Index 7 is the eighth clip: 7 / 6 + 1 = 2, so the list opens on its second page.
TEST_F(PlayerTest, BackFromTheEighthClipOpensPageTwo)
{
    clips(13);
    listmenu.ListOrder = ORDER_NEWTIME;
    Init_FileList = 0;
    PlayerList.CurCount = 7;
    ListViewWindow w(nullptr);
    EXPECT_EQ(w.pageText(), "2/3");
}

} // namespace
