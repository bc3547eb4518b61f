/*
 * Runs a screen with three modes: a main menu, a clip list whose touched row is checked for
 * integrity, and a folder menu that looks for deleted clips. A check goes out as a signal and
 * leaves a pending row or folder; the answer arrives through integrityChecked() or
 * deletionChecked(), which read KsResult. Until then the start popup swallows the touches of that
 * mode. KsExit() leaves the screen, and first asks for recording and waits on a timer when none is
 * running.
 */
#include "ksc5078.h"

#include "touch_areas.h"

#include <cstdio>

namespace
{

void logList(const char *fn)
{
    printf("==== OSKE ==== %s] File[%d] Page[%d] MaxPage[%d]\n", fn, ks_filelist.getMaxItem(), ks_filelist.getPage(),
           ks_filelist.getMaxPage());
}

// The result lists of a kind: 0 success, 1 fail, 2 invalid.
int kindOf(REC_Type t) { return t == REC_EVENT || t == REC_EVENT_REVERSED ? 1 : (t == REC_MOTION || t == REC_MOTION_REVERSED ? 2 : 0); }

// touch::hit() gives a negative number for a miss, so box 0 counts as a hit here.
bool onPopup(int x, int y) { return touch::hit(touch::popupOk, x, y) >= 0; }
bool inBackHome(int x, int y) { return touch::hit(touch::corners, x, y) >= 0; }

} // namespace

KSC5078Window::KSC5078Window(QWidget *parent) : QWidget(parent)
{
    screen::logLine("KSC5078Window");
    resize(gLcd.Width, gLcd.Height);
    secTimer = new QTimer(this);
    connect(secTimer, &QTimer::timeout, this, &KSC5078Window::slotWaittimeout);
    for (QLabel *&l : FileNameLabel)
        l = new QLabel(this);
    for (QLabel *&l : FilePageLabel)
        l = new QLabel(this);
    IntegrityFilePath = new QLabel(this);
    DetectDeletion_Cnt = new QLabel(this);
    DetectDeletion_Folder = new QLabel(this);
}

// The labels and the timer are also children of this widget. Deleting a child takes it off its
// parent's list, so the QWidget destructor does not delete it a second time.
KSC5078Window::~KSC5078Window()
{
    delete secTimer;
    for (QLabel *l : FileNameLabel)
        delete l;
    for (QLabel *l : FilePageLabel)
        delete l;
    delete IntegrityFilePath;
    delete DetectDeletion_Cnt;
    delete DetectDeletion_Folder;
}

void KSC5078Window::setListLabel(Label_Type t, QLabel *l) { styleListLabel(l, t == Label_Page); }

void KSC5078Window::clearRows()
{
    for (QLabel *l : FileNameLabel)
        l->clear();
}

// All six rows are cleared first, so a page with fewer names leaves blank rows instead of old
// text. Rows lie 27 pixels apart: row 2 spans y 147 to 172.
void KSC5078Window::fillRows()
{
    clearRows();
    for (int i = 0; i < strList.size() && i < 6; i++)
        FileNameLabel[i]->setText(strList[i]);
    for (int i = 0; i < 6; i++) {
        setListLabel(Label_Filename, FileNameLabel[i]);
        screen::placeLabel(FileNameLabel[i], 102, 93 + 27 * i, 395, 118 + 27 * i);
    }
    setPageStr();
}

void KSC5078Window::setPageStr()
{
    FilePageLabel[0]->setText(QString::asprintf("%d", ks_filelist.getPage()));
    FilePageLabel[1]->setText(QString::asprintf("%d", ks_filelist.getMaxPage()));
    for (QLabel *l : FilePageLabel)
        setListLabel(Label_Page, l);
    screen::placeLabel(FilePageLabel[0], 402, 141, 474, 161);
    screen::placeLabel(FilePageLabel[1], 402, 163, 474, 183);
}

// The first call reads the "always" list, newest first. Later calls only write strList back into
// the labels, so the chosen kind and page survive a visit to the main menu and the closing of a
// popup.
void KSC5078Window::Init_KsFileList()
{
    if (Init_Falsification == 1) {
        Init_Falsification = 0;
        list_md = REC_ALWAYS;
        listmenu.Id = "always";
        listmenu.ListOrder = ORDER_NEWTIME;
        ks_filelist.readFile(&listmenu);
        logList("Init_KsFileList");
        strList = ks_filelist.getFileList();
    }
    fillRows();
}

void KSC5078Window::SetReadFileList(REC_Select sel)
{
    selectListKind(sel);
    ks_filelist.readFile(&listmenu);
    logList("SetReadFileList");
    strList = ks_filelist.getFileList();
    fillRows();
    repaint();
}

void KSC5078Window::PaintListPageScroll(SCROLL_Type t)
{
    // Translates SCROLL_Type into the number Scroll() takes: 0 and 1 trade places, 2 and 3 stay as
    // they are. A change in the order of SCROLL_Type must be matched here.
    static const int kScroll[] = {1, 0, 2, 3};
    ks_filelist.Scroll(kScroll[t]);
    strList = ks_filelist.getFileList();
    fillRows();
    repaint();
}

// The row of the table is the kind of the current list, the column is the result. Both sort orders
// of a kind share one row, so marks stay when the order is reversed: REC_EVENT_REVERSED with which
// 2 gives Evnt_Invalid_List.
QStringList *KSC5078Window::kindLists(int which)
{
    QStringList *const lists[3][3] = {{&Alwa_Success_List, &Alwa_Fail_List, &Alwa_Invalid_List},
                                      {&Evnt_Success_List, &Evnt_Fail_List, &Evnt_Invalid_List},
                                      {&Motn_Success_List, &Motn_Fail_List, &Motn_Invalid_List}};
    return lists[kindOf(list_md)][which];
}

// Borrows the table of the non-const overload; the const pointer it returns keeps
// ResultListCheck() from changing the lists.
const QStringList *KSC5078Window::kindLists(int which) const
{
    return const_cast<KSC5078Window *>(this)->kindLists(which);
}

// Taking the name out of all three lists before a new check keeps it in one list at most.
// Otherwise ResultListCheck() would report the first list that holds it, possibly an old result.
void KSC5078Window::RemoveToResultList(const QString &name)
{
    for (int w = 0; w < 3; w++)
        kindLists(w)->removeAll(name);
}

// Files the name under the result and picks the matching popup: 0 is success, -2 and -3 are a
// failure, and any other value, including the preset -5, means the check was impossible. num must
// still index the same strList and list_md must still be the same kind as when the check was
// asked; the touches blocked by the start popup keep the user from changing either.
void KSC5078Window::AddToResultList(int num)
{
    int which;
    if (KsResult == 0) {
        Popup_Mode = Popup_Integrity_Truth;
        which = 0;
    } else if (KsResult == -2 || KsResult == -3) {
        Popup_Mode = Popup_Integrity_False;
        which = 1;
    } else {
        Popup_Mode = Popup_Integrity_Impossible;
        which = 2;
    }
    kindLists(which)->append(strList[num]);
}

// Returns 0 for no result, otherwise the list number plus one, which paintFalsification() uses as
// an index into its marks. A name in the fail list is found at w = 1 and gives 2, the fail icon.
// The range test matters because painting asks for all six rows, even on a shorter page.
int KSC5078Window::ResultListCheck(int row) const
{
    if (row < 0 || row >= strList.size() || ks_filelist.getMaxItem() == 0)
        return 0;
    for (int w = 0; w < 3; w++)
        if (kindLists(w)->contains(strList[row]))
            return w + 1;
    return 0;
}

void KSC5078Window::SetCheckIntegrityFile(LIST_NUM num)
{
    // A touch on a blank row below the last name ends here without a popup.
    if (num >= strList.size() || ks_filelist.getMaxItem() == 0)
        return;
    const char *prefix = clipFolderPrefix(listmenu.Id);
    if (!prefix)
        return;
    const QString full = QString(prefix) + strList[num];
    printf("==== OSKE ==== %s] [%d][%s]\n", "SetCheckIntegrityFile", num, full.toLocal8Bit().constData());
    // The old mark goes as soon as a new check is asked, not when its answer comes.
    RemoveToResultList(strList[num]);
    Popup_Mode = Popup_Integrity_Start;
    // The row labels are child widgets and would show on top of the popup painted by this widget,
    // so they are emptied and only the checked name is shown.
    clearRows();
    IntegrityFilePath->setText(strList[num]);
    setListLabel(Label_IntegrityPath, IntegrityFilePath);
    screen::placeLabel(IntegrityFilePath, 110, 93, 368, 113);
    // repaint() draws at once, so the "checking" popup is visible even if the receiver of the
    // signal keeps this thread busy.
    repaint();
    // A refused path or a silent daemon leaves -5: the "impossible" answer.
    KsResult = -5;
    // Set before the signal, because a directly connected receiver may answer while the emit still
    // runs, and integrityChecked() drops an answer when no row is pending.
    pendingRow_ = num;
    emit Check_IntegrityFile(full);
}

// Takes one answer for each check: the pending row is reset before it is used, so a repeated or
// unasked call finds -1 and changes nothing.
void KSC5078Window::integrityChecked()
{
    if (pendingRow_ < 0)
        return;
    const int num = pendingRow_;
    pendingRow_ = -1;
    AddToResultList(num);
    repaint();
}

void KSC5078Window::setDeletionFolderLabel(DelFolder_Type f)
{
    // Indexed by DelFolder_Type, so the names must keep the order of that enum; F_MAX itself is no
    // valid argument.
    static const char *const kNames[F_MAX] = {"AlwaysMovie", "EventMovie", "MotionMovie"};
    DetectDeletion_Folder->setText(kNames[f]);
    setListLabel(Label_DeletionCnt, DetectDeletion_Folder);
    screen::placeLabel(DetectDeletion_Folder, 110, 93, 368, 113);
}

void KSC5078Window::setDeletionCountLabel(int n)
{
    DetectDeletion_Cnt->setText(QString::asprintf("%d", n));
    setListLabel(Label_DeletionCnt, DetectDeletion_Cnt);
    screen::placeLabel(DetectDeletion_Cnt, 289, 127, 345, 147);
}

// Clears the folder's old mark, shows the start popup and then asks. The preset -1 counts as
// "impossible" in deletionChecked() if no result replaces it. Folders are numbered from 1 in the
// signal, so F_EVNT (1) goes out as 2.
void KSC5078Window::SetCheckDetectDeletionFile(DelFolder_Type f)
{
    Popup_Mode = Popup_Deletion_Start;
    DelFolder[f] = 0;
    setDeletionFolderLabel(f);
    repaint();
    KsResult = -1;
    pendingFolder_ = f;
    emit Check_DetectDeletionFile(f + 1);
}

// Unlike the integrity result, a positive KsResult is a count here. With 4 the folder gets mark 2,
// the popup turns to Popup_Deletion_False and the count label reads "4"; 0 gives mark 1 and a
// negative value mark 3. A call without a pending folder is ignored.
void KSC5078Window::deletionChecked()
{
    if (pendingFolder_ < 0)
        return;
    const DelFolder_Type f = DelFolder_Type(pendingFolder_);
    pendingFolder_ = -1;
    if (KsResult == 0) {
        DelFolder[f] = 1;
        Popup_Mode = Popup_Deletion_Truth;
    } else if (KsResult > 0) {
        DelFolder[f] = 2;
        Popup_Mode = Popup_Deletion_False;
        setDeletionCountLabel(KsResult);
    } else {
        DelFolder[f] = 3;
        Popup_Mode = Popup_Deletion_Impossible;
    }
    repaint();
}

// Leaves at once when gStatusRec shows recording. Otherwise it shows the start popup and asks for
// recording; the exit then comes from WaitRecStartExitandGoMainMenu() or, failing that, from the
// timer.
void KSC5078Window::KsExit()
{
    if (gStatusRec != 0) {
        emit PlayerSendCmd(vcmd_VIEW);
        emit pressMainMenuExit(Md_Menu);
        return;
    }
    PopupWaitStatus = WMd_REC_START;
    repaint();
    secTimer->stop();
    // The fallback wait is 20 seconds in driving mode and 3 seconds in the others. The timer runs
    // before the start command goes out, so an immediate answer finds it running and can stop it.
    secTimer->setInterval(ZvRec.Mode != REC_MODE_DRIVING ? 3000 : 20000);
    secTimer->start();
    emit PlayerSendCmd(vcmd_RECSTART);
}

// The timer is stopped first; a later timeout would send the view command and the exit a second
// time.
void KSC5078Window::WaitRecStartExitandGoMainMenu()
{
    screen::logLine("WaitRecStartExitandGoMainMenu");
    secTimer->stop();
    emit PlayerSendCmd(vcmd_VIEW);
    emit pressMainMenuExit(Md_Menu);
}

// The timer is not single-shot, so it is stopped on its first tick, whatever the wait status is.
void KSC5078Window::slotWaittimeout()
{
    secTimer->stop();
    if (PopupWaitStatus != WMd_REC_START)
        return;
    screen::logLine("slotWaittimeout", "WMd_REC_START");
    emit PlayerSendCmd(vcmd_VIEW);
    emit pressMainMenuExit(Md_Menu);
}

void KSC5078Window::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    if (curKS_mode == KSMd_Main_Menu)
        touchMain(x, y);
    else if (curKS_mode == KSMd_Falsification_Menu)
        touchFalsification(x, y);
    else if (curKS_mode == KSMd_Delete_Menu)
        touchDeletion(x, y);
}

void KSC5078Window::touchMain(int x, int y)
{
    // While the recording popup waits, no touch may start another exit or open a submenu.
    if (PopupWaitStatus != WMd_NONE)
        return;
    if (inBackHome(x, y)) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        KsExit();
    } else if (touch::hit(touch::ksMain, x, y) == touch::Ks_Integrity) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        curKS_mode = KSMd_Falsification_Menu;
        Init_KsFileList();
        Popup_Mode = Popup_None;
        repaint();
    } else if (touch::hit(touch::ksMain, x, y) == touch::Ks_Deletion) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        curKS_mode = KSMd_Delete_Menu;
        Popup_Mode = Popup_None;
        // The marks are reset on the first entry only, so folder results are still shown after a
        // return to the main menu.
        if (Init_Delete == 1) {
            DelFolder[F_ALWA] = DelFolder[F_EVNT] = DelFolder[F_MOTN] = 0;
            Init_Delete = 0;
        }
        repaint();
    }
}

// Touches pass three stages: during a check they are dropped, on an answer popup only its OK box
// works, and only without a popup do the list buttons and rows respond.
void KSC5078Window::touchFalsification(int x, int y)
{
    if (Popup_Mode == Popup_Integrity_Start)
        return;
    if (Popup_Mode != Popup_None) {
        if (!onPopup(x, y))
            return;
        emit SystemSendCmd(scmd_TOUCHSOUND);
        Popup_Mode = Popup_None;
        IntegrityFilePath->clear();
        // Puts back the row texts that SetCheckIntegrityFile() emptied; the list is not read
        // again, so the page stays.
        Init_KsFileList();
        repaint();
        return;
    }
    using namespace touch;
    // Buttons are tried before rows, and both kinds of box share one number range. A number that
    // matches no button case below is used as a row index, so the KsList_ values must stay clear
    // of the row numbers.
    int box = hit(ksListButtons, x, y);
    if (box < 0)
        box = hit(ksRows, x, y);
    // The event tab needs microSD to be exactly 1; otherwise the touch is dropped before its
    // sound.
    if (box < 0 || (box == KsList_E && zvSysInit.microSD != 1))
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    switch (box) {
    case KsList_Back:
        // Labels left filled would stay visible over the main menu. strList is kept, so
        // Init_KsFileList() can fill them again.
        clearRows();
        for (QLabel *l : FilePageLabel)
            l->clear();
        curKS_mode = KSMd_Main_Menu;
        repaint();
        break;
    case KsList_Min: PaintListPageScroll(ListViewWindow::PAGE_MIN); break;
    case KsList_Down: PaintListPageScroll(ListViewWindow::PAGE_DOWN); break;
    case KsList_Up: PaintListPageScroll(ListViewWindow::PAGE_UP); break;
    case KsList_Max: PaintListPageScroll(ListViewWindow::PAGE_MAX); break;
    case KsList_A: SetReadFileList(SEL_ALWAYS); break;
    case KsList_E: SetReadFileList(SEL_EVENT); break;
    case KsList_M: SetReadFileList(SEL_MOTION); break;
    default: SetCheckIntegrityFile(LIST_NUM(box)); break;
    }
}

// Follows the same stages as touchFalsification(), but closing the popup empties the folder and
// count labels, which would otherwise remain over the menu.
void KSC5078Window::touchDeletion(int x, int y)
{
    if (Popup_Mode == Popup_Deletion_Start)
        return;
    if (Popup_Mode != Popup_None) {
        if (!onPopup(x, y))
            return;
        emit SystemSendCmd(scmd_TOUCHSOUND);
        Popup_Mode = Popup_None;
        DetectDeletion_Folder->clear();
        DetectDeletion_Cnt->clear();
        repaint();
        return;
    }
    if (inBackHome(x, y)) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        curKS_mode = KSMd_Main_Menu;
        repaint();
        return;
    }
    // The boxes of ksDelFolders are numbered like DelFolder_Type, which is what allows the cast
    // below.
    const int hit = touch::hit(touch::ksDelFolders, x, y);
    if (hit < 0 || (hit == F_EVNT && zvSysInit.microSD != 1))
        return;
    const DelFolder_Type f = DelFolder_Type(hit);
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetCheckDetectDeletionFile(f);
}

void KSC5078Window::paintFalsification(QPainter &p)
{
    const KSC5078_Config &k = gKS;
    screen::drawImage(p, k.Fal_Bg.img, 0, 0);
    // Two pictures per kind, in the order of list_md, so halving list_md gives the tab's column: 3
    // draws Fal_E_Up at x 148.
    const Img_Config *const tabs[REC_TYPE_MAX] = {&k.Fal_A_Down, &k.Fal_A_Up, &k.Fal_E_Down,
                                                  &k.Fal_E_Up,   &k.Fal_M_Down, &k.Fal_M_Up};
    static const int kTabX[3] = {31, 148, 265};
    if (list_md >= REC_ALWAYS && list_md < REC_TYPE_MAX)
        screen::drawImage(p, tabs[list_md]->img, kTabX[list_md / 2], 60);
    // Entry 0 stays null for rows without a result; the rest follow the return values of
    // ResultListCheck().
    const Img_Config *const marks[4] = {nullptr, &k.Fal_Icon_Success, &k.Fal_Icon_Fail, &k.Fal_Icon_Invalid};
    for (int i = 0; i < 6; i++)
        if (const Img_Config *m = marks[ResultListCheck(i)])
            screen::drawImage(p, m->img, 51, 93 + 27 * i);
    const Img_Config *popup = nullptr;
    switch (Popup_Mode) {
    case Popup_Integrity_Start: popup = &k.Fal_Popup_Start; break;
    case Popup_Integrity_Truth: popup = &k.Fal_Popup_Truth; break;
    case Popup_Integrity_False: popup = &k.Fal_Popup_False; break;
    case Popup_Integrity_Impossible: popup = &k.Fal_Popup_Impossible; break;
    default: break;
    }
    if (popup) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, popup->img, 110, 63);
    }
}

void KSC5078Window::paintDeletion(QPainter &p)
{
    const KSC5078_Config &k = gKS;
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    screen::drawImage(p, k.HomeBack.img, gSetupMain.BackHome.X, gSetupMain.BackHome.Y);
    screen::drawImage(p, k.Del_Title.img, 327, 34);
    screen::drawImage(p, k.Del_Menu.img, 83, 86);
    if (zvSysInit.microSD == 0)
        screen::drawImage(p, k.Del_NoEvent.img, 188, 86);
    const Img_Config *const marks[4] = {nullptr, &k.Del_Icon_Truth, &k.Del_Icon_False, &k.Del_Icon_Impossible};
    static const int kMarkX[F_MAX] = {131, 235, 340};
    for (int f = 0; f < F_MAX; f++) {
        // The event folder's mark is shown under the same condition that lets touchDeletion()
        // check it, so an earlier result disappears while microSD is not 1.
        if (f == F_EVNT && zvSysInit.microSD != 1)
            continue;
        const int r = DelFolder[f];
        if (r >= 1 && r <= 3)
            screen::drawImage(p, marks[r]->img, kMarkX[f], 133);
    }
    const Img_Config *popup = nullptr;
    switch (Popup_Mode) {
    case Popup_Deletion_Start: popup = &k.Del_Popup_Start; break;
    case Popup_Deletion_Truth: popup = &k.Del_Popup_Truth; break;
    case Popup_Deletion_False: popup = &k.Del_Popup_False; break;
    case Popup_Deletion_Impossible: popup = &k.Del_Popup_Impossible; break;
    default: break;
    }
    if (popup) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, popup->img, 110, 63);
    }
}

void KSC5078Window::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "KSC5078Window -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    if (curKS_mode == KSMd_Falsification_Menu) {
        paintFalsification(p);
        return;
    }
    if (curKS_mode == KSMd_Delete_Menu) {
        paintDeletion(p);
        return;
    }
    screen::drawImage(p, gCommonIcon.SetupBg.img, 0, 0);
    screen::drawImage(p, gKS.HomeBack.img, gSetupMain.BackHome.X, gSetupMain.BackHome.Y);
    screen::drawImage(p, gKS.MainTitle.img, 342, 34);
    screen::drawImage(p, gKS.MainMenu.img, 135, 86);
    // Drawn in the main menu mode only, the mode in which touchMain() calls KsExit().
    if (PopupWaitStatus == WMd_REC_START) {
        screen::drawImage(p, gPopup.Bg.img, 0, 0);
        screen::drawImage(p, gPopup.RecStart.img, 110, 63);
    }
}
