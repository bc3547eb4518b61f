// The clip check screen: the falsification list and its marks, the deletion
// checks, the popups around the blocking requests and leaving.
#include "panel_fixture.h"

#include "config.h"
#include "ksc5078.h"

#include <QDir>
#include <gtest/gtest.h>

namespace
{

// Drives a KSC5078Window by touches at fixed panel positions and plays the other side of its check
// requests. The shared globals are reset before each test, since the screen reads and changes
// them.
class CheckTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // Must come first: the base clears zvSysInit and would wipe the microSD flag set below.
        PanelTest::SetUp();
        zvSysInit.microSD = 1;
        ZvRec = ZvRecState_Config{};
        gStatusRec = 0;
        PopupWaitStatus = WMd_NONE;
        // Starting on motion makes the later check for REC_ALWAYS meaningful, because it holds
        // only if opening the list changes the kind.
        list_md = REC_MOTION;
        listmenu.Id = "motion";
        KsResult = 0;
    }
    // n always clips, row i of page 1 is the one named with i.
    void clips(int n)
    {
        // The age grows with i, so clip 0 is the newest and leads a list that is sorted newest
        // first.
        for (int i = 0; i < n; i++)
            clip("/mnt/mmc/AlwaysMovie", QString::asprintf("alwa_20240315_0800%02d_F.avi", i), i);
    }
    // The screen answers checks with `answer`; records what was asked.
    void answer(KSC5078Window &w, const int &answer)
    {
        // The lambda runs directly inside the touch that raises the signal, so the whole request
        // is over when touchEvent returns. The answer is held by reference: a test changes its own
        // variable between touches, and that variable must outlive the window's requests.
        QObject::connect(&w, &KSC5078Window::Check_IntegrityFile, [&w, &answer, this](QString path) {
            asked << path;
            // Sampled before integrityChecked(), which replaces the start popup with the result.
            startShown = w.popup() == KSC5078Window::Popup_Integrity_Start && !w.integrityText().isEmpty();
            // The result has to be stored before integrityChecked(), as the popup that follows
            // depends on it.
            KsResult = answer;
            w.integrityChecked();
        });
        QObject::connect(&w, &KSC5078Window::Check_DetectDeletionFile, [&w, &answer, this](int folder) {
            asked << QString::number(folder);
            startShown = w.popup() == KSC5078Window::Popup_Deletion_Start && !w.deletionFolder().isEmpty();
            KsResult = answer;
            w.deletionChecked();
        });
        // Counts the system commands whatever their value, as a measure of which touches were
        // accepted.
        QObject::connect(&w, &KSC5078Window::SystemSendCmd, [this](zvSystem_cmd) { sounds++; });
    }
    // The same point as row 0, so what this touch does depends on the state: it closes a popup
    // that is up, and otherwise picks the first clip.
    static void closePopup(KSC5078Window &w) { w.touchEvent(TOUCH_RELEASE, 200, 100); }
    // Rows are 27 pixels apart: row 3 is touched at y = 100 + 81 = 181.
    static void row(KSC5078Window &w, int i) { w.touchEvent(TOUCH_RELEASE, 200, 100 + 27 * i); }
    QStringList asked;
    bool startShown = false;
    int sounds = 0;
};

TEST_F(CheckTest, IntegrityMarksFollowTheLastAnswer)
{
    // Eight clips fill a page of six and leave two for the second page, hence "1/2" below.
    clips(8);
    int ans = 0;
    KSC5078Window w(nullptr);
    answer(w, ans);
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    ASSERT_EQ(w.mode(), KSC5078Window::KSMd_Falsification_Menu);
    EXPECT_EQ(list_md, REC_ALWAYS) << "the first entry reads the always folder again";
    EXPECT_EQ(w.pageText(), "1/2");
    EXPECT_EQ(w.rowText(0), "alwa_20240315_080000_F.avi");

    // Zero gives mark 1, -2 and -3 give mark 2, -1 and -5 give mark 3. The closing 0 shows that a
    // later good answer replaces a bad mark.
    struct {
        int answer, mark;
        KSC5078Window::Popup_Type popup;
    } rows[] = {
        {0, 1, KSC5078Window::Popup_Integrity_Truth},      {-3, 2, KSC5078Window::Popup_Integrity_False},
        {-2, 2, KSC5078Window::Popup_Integrity_False},     {-1, 3, KSC5078Window::Popup_Integrity_Impossible},
        {-5, 3, KSC5078Window::Popup_Integrity_Impossible}, {0, 1, KSC5078Window::Popup_Integrity_Truth},
    };
    for (auto r : rows) {
        ans = r.answer;
        // Cleared for each row, or a true left by the previous request would hide a missing start
        // popup.
        startShown = false;
        row(w, 0);
        EXPECT_TRUE(startShown) << "the start popup is up while the request runs";
        EXPECT_EQ(w.popup(), r.popup) << r.answer;
        EXPECT_TRUE(w.rowText(0).isEmpty());
        w.touchEvent(TOUCH_RELEASE, 400, 250);
        EXPECT_EQ(w.popup(), r.popup) << "only the popup closes it";
        closePopup(w);
        EXPECT_EQ(w.popup(), KSC5078Window::Popup_None);
        EXPECT_EQ(w.rowText(0), "alwa_20240315_080000_F.avi");
        EXPECT_EQ(w.ResultListCheck(0), r.mark) << r.answer;
    }
    EXPECT_EQ(asked.first(), "/mnt/mmc/AlwaysMovie/alwa_20240315_080000_F.avi");

    w.touchEvent(TOUCH_RELEASE, 440, 200);
    EXPECT_EQ(w.pageText(), "2/2");
    // Row 0 was marked on page 1, but here it is another clip, so the mark must not carry over by
    // row number.
    EXPECT_EQ(w.ResultListCheck(0), 0);
    EXPECT_EQ(w.ResultListCheck(2), 0) << "row 2 of 2 is empty";
    asked.clear();
    row(w, 3);
    EXPECT_TRUE(asked.isEmpty()) << "no clip under row 4 of page 2";
    w.touchEvent(TOUCH_RELEASE, 440, 110);
    EXPECT_EQ(w.ResultListCheck(0), 1) << "the mark is back with its page";
}

TEST_F(CheckTest, MarksBelongToTheirKind)
{
    clips(3);
    // The same file name as the first always clip, so marks kept by name alone would show up under
    // motion too.
    clip("/mnt/mmc/MotionMovie", "alwa_20240315_080000_F.avi", 1);
    int ans = 0;
    KSC5078Window w(nullptr);
    answer(w, ans);
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    row(w, 0);
    closePopup(w);
    EXPECT_EQ(w.ResultListCheck(0), 1);
    w.touchEvent(TOUCH_RELEASE, 300, 80);
    EXPECT_EQ(list_md, REC_MOTION);
    EXPECT_EQ(w.rowText(0), "alwa_20240315_080000_F.avi");
    EXPECT_EQ(w.ResultListCheck(0), 0);
    // A second touch on the tab that is already selected turns the order round.
    w.touchEvent(TOUCH_RELEASE, 300, 80);
    EXPECT_EQ(list_md, REC_MOTION_REVERSED);
    zvSysInit.microSD = 0;
    const int before = sounds;
    w.touchEvent(TOUCH_RELEASE, 200, 80);
    EXPECT_EQ(sounds, before) << "no event tab without a microSD card";
    EXPECT_EQ(list_md, REC_MOTION_REVERSED);
    w.touchEvent(TOUCH_RELEASE, 50, 30);
    EXPECT_EQ(w.mode(), KSC5078Window::KSMd_Main_Menu);
    EXPECT_TRUE(w.rowText(0).isEmpty());
}

TEST_F(CheckTest, EmptyListShowsNoRows)
{
    int ans = 0;
    KSC5078Window w(nullptr);
    answer(w, ans);
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    EXPECT_EQ(w.pageText(), "1/1");
    const int before = sounds;
    row(w, 0);
    // The touch on an empty row still makes its sound, but no check request follows.
    EXPECT_EQ(sounds, before + 1);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CheckTest, SilentDaemonMeansImpossible)
{
    clips(1);
    // answer() is not called here, so nobody reacts to the request signals and the test ends each
    // request by hand. KsResult is still 0 from SetUp, which elsewhere means a good clip, so the
    // impossible result shows that the screen stored its own value first.
    KSC5078Window w(nullptr);
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    row(w, 0);
    // Until the request ends the "checking" popup stays and takes no touch;
    // it ends without an answer, leaving what the screen set.
    EXPECT_EQ(w.popup(), KSC5078Window::Popup_Integrity_Start);
    closePopup(w);
    EXPECT_EQ(w.popup(), KSC5078Window::Popup_Integrity_Start);
    w.integrityChecked();
    EXPECT_EQ(w.popup(), KSC5078Window::Popup_Integrity_Impossible);
    closePopup(w);
    // Back to the main menu, into the deletion menu, then the always folder.
    w.touchEvent(TOUCH_RELEASE, 50, 30);
    w.touchEvent(TOUCH_RELEASE, 300, 150);
    w.touchEvent(TOUCH_RELEASE, 100, 150);
    EXPECT_EQ(w.popup(), KSC5078Window::Popup_Deletion_Start);
    w.deletionChecked();
    EXPECT_EQ(w.popup(), KSC5078Window::Popup_Deletion_Impossible);
    EXPECT_EQ(w.delFolder(KSC5078Window::F_ALWA), 3);
}

TEST_F(CheckTest, DeletionAnswersAndMarks)
{
    int ans = 0;
    KSC5078Window w(nullptr);
    answer(w, ans);
    w.touchEvent(TOUCH_RELEASE, 300, 150);
    ASSERT_EQ(w.mode(), KSC5078Window::KSMd_Delete_Menu);
    struct {
        int x, answer;
        KSC5078Window::DelFolder_Type f;
        KSC5078Window::Popup_Type popup;
        int mark;
        const char *folder, *count;
    } rows[] = {
        {100, 5, KSC5078Window::F_ALWA, KSC5078Window::Popup_Deletion_False, 2, "AlwaysMovie", "5"},
        {240, 0, KSC5078Window::F_EVNT, KSC5078Window::Popup_Deletion_Truth, 1, "EventMovie", ""},
        {400, -1, KSC5078Window::F_MOTN, KSC5078Window::Popup_Deletion_Impossible, 3, "MotionMovie", ""},
    };
    for (auto r : rows) {
        ans = r.answer;
        startShown = false;
        w.touchEvent(TOUCH_RELEASE, r.x, 150);
        EXPECT_TRUE(startShown);
        // The request carries the folder's enum value plus one.
        EXPECT_EQ(asked.last(), QString::number(r.f + 1));
        EXPECT_EQ(w.popup(), r.popup);
        EXPECT_EQ(w.delFolder(r.f), r.mark);
        EXPECT_EQ(w.deletionFolder(), r.folder);
        // A count is shown just for a positive answer: 5 gives "5", while 0 and -1 leave it empty.
        EXPECT_EQ(w.deletionCount(), r.count);
        closePopup(w);
        // Closing the popup clears its texts, but the folder's mark stays.
        EXPECT_TRUE(w.deletionFolder().isEmpty());
        EXPECT_TRUE(w.deletionCount().isEmpty());
    }
    zvSysInit.microSD = 0;
    const int before = sounds;
    w.touchEvent(TOUCH_RELEASE, 240, 150);
    EXPECT_EQ(sounds, before) << "no event folder without a microSD card";
    w.touchEvent(TOUCH_RELEASE, 100, 30);
    EXPECT_EQ(w.mode(), KSC5078Window::KSMd_Main_Menu);
    w.touchEvent(TOUCH_RELEASE, 300, 150);
    EXPECT_EQ(w.delFolder(KSC5078Window::F_ALWA), 2) << "marks live as long as the screen";
    KSC5078Window again(nullptr);
    EXPECT_EQ(again.delFolder(KSC5078Window::F_ALWA), 0);
}

TEST_F(CheckTest, LeavingRestartsRecording)
{
    // With recording stopped, driving mode waits 20 seconds for the restart and the other mode 3.
    // With recording already running there is no wait, written as 0.
    struct {
        int status, mode;
        int wait;
    } rows[] = {{0, REC_MODE_DRIVING, 20000}, {0, REC_MODE_DRIVING + 1, 3000}, {1, REC_MODE_DRIVING, 0}};
    for (auto r : rows) {
        // The wait status is global, so a wait begun by the previous row must not reach the new
        // window.
        PopupWaitStatus = WMd_NONE;
        gStatusRec = r.status;
        ZvRec.Mode = r.mode;
        KSC5078Window w(nullptr);
        QStringList out;
        QObject::connect(&w, &KSC5078Window::PlayerSendCmd, [&](zvVideo_cmd c) { out << QString("cmd %1").arg(c); });
        QObject::connect(&w, &KSC5078Window::pressMainMenuExit,
                         [&](Md_Mode m) { out << QString("exit %1").arg(m); });
        w.touchEvent(TOUCH_RELEASE, 100, 30);
        if (r.wait == 0) {
            EXPECT_EQ(out, QStringList({QString("cmd %1").arg(vcmd_VIEW), QString("exit %1").arg(Md_Menu)}));
            continue;
        }
        EXPECT_EQ(out, QStringList({QString("cmd %1").arg(vcmd_RECSTART)}));
        EXPECT_EQ(PopupWaitStatus, WMd_REC_START);
        EXPECT_EQ(w.waitTimer()->interval(), r.wait);
        w.touchEvent(TOUCH_RELEASE, 100, 150);
        EXPECT_EQ(w.mode(), KSC5078Window::KSMd_Main_Menu) << "no touch while waiting";
        // Calling the slot directly stands for the timer running out and spares the test the real
        // wait.
        w.slotWaittimeout();
        EXPECT_EQ(out.mid(1), QStringList({QString("cmd %1").arg(vcmd_VIEW), QString("exit %1").arg(Md_Menu)}));
    }
}

} // namespace
