/*
 * Reads one clip folder into memory, sorts it by modification time and hands it out a page at a
 * time. selectListKind settles kind and order in listmenu, the caller passes that to readFile,
 * which rebuilds the list and goes back to page 1, and getFileList then cuts out the names of the
 * current page. The list is a snapshot: clips added or removed later show up only after another
 * readFile.
 */
#include "filelist.h"

#include "platform/board_path.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

FileList filelist, ks_filelist;

namespace
{

// QDir's own time sort builds a date per comparison; on thousands of clips
// one stat each and a sort on the raw times is many times quicker. Same
// order: newest first, equal times by name (all of it reversed for oldest).
QStringList sortedByTime(const QDir &dir, bool newest)
{
    struct Entry {
        long long sec, nsec;
        QString name;
    };
    std::vector<Entry> entries;
    const QByteArray base = QFile::encodeName(dir.absolutePath()) + '/';
    for (const QString &name : dir.entryList()) {
        struct stat st {};
        // A clip deleted between the listing and this stat has no time to sort by and is left out.
        if (stat((base + QFile::encodeName(name)).constData(), &st) != 0)
            continue;
        entries.push_back({st.st_mtim.tv_sec, st.st_mtim.tv_nsec, name});
    }
    std::sort(entries.begin(), entries.end(), [newest](const Entry &a, const Entry &b) {
        if (a.sec != b.sec || a.nsec != b.nsec) {
            // std::sort needs a strict order both ways. Equal times never reach this line, so
            // !older means strictly newer.
            const bool older = a.sec != b.sec ? a.sec < b.sec : a.nsec < b.nsec;
            return newest ? !older : older;
        }
        return newest ? a.name < b.name : b.name < a.name;
    });
    QStringList out;
    out.reserve(int(entries.size()));
    for (const Entry &e : entries)
        out << e.name;
    return out;
}

} // namespace
REC_Type list_md = REC_ALWAYS;

void FileList::readFile(Menu_Config *menu)
{
    maxlistcount = 6;
    maxpage = 0;
    page = 1;
    fileDir.reset();
    strFileList.reset();
    if (menu->Id == "always")
        path = "/mnt/mmc/AlwaysMovie";
    else if (menu->Id == "event")
        path = "/mnt/mmc2/EventMovie";
    else if (menu->Id == "motion")
        path = "/mnt/mmc/MotionMovie";
    fileDir.reset(new QDir(QString::fromStdString(board_path(path.toStdString()))));
    fileDir->setFilter(QDir::Files);
    fileDir->setSorting(QDir::Unsorted);
    strFileList.reset(new QStringList(sortedByTime(*fileDir, menu->ListOrder == ORDER_NEWTIME)));
    // Rounds up: 13 clips give (13 + 5) / 6 = 3 pages. An empty folder gives 0, which getMaxPage
    // reports as 1.
    maxpage = (strFileList->size() + maxlistcount - 1) / maxlistcount;
}

void FileList::Scroll(int dir)
{
    switch (dir) {
    case 0:
        if (page > 1)
            page--;
        break;
    case 1:
        if (page < getMaxPage())
            page++;
        break;
    case 2:
        page = getMaxPage();
        break;
    case 3:
        page = 1;
        break;
    default:
        break;
    }
}

QStringList FileList::getFileList() const
{
    QStringList out;
    if (!strFileList || page < 1)
        return out;
    // Page 3 of 13 clips starts at index 12 and stops at the list's end, giving one name; a page
    // past the end gives none.
    for (int i = (page - 1) * maxlistcount; i < page * maxlistcount && i < strFileList->size(); i++)
        out << strFileList->at(i);
    return out;
}

QString FileList::getFileName(int index) const
{
    if (!strFileList || index < 0 || index >= strFileList->size())
        return QString();
    return path + "/" + strFileList->at(index);
}

void FileList::FileListClear()
{
    maxlistcount = 6;
    page = 1;
    maxpage = 0;
    fileDir.reset();
    strFileList.reset();
}

const char *clipFolderPrefix(const QString &id)
{
    if (id == "always")
        return "/mnt/mmc/AlwaysMovie/";
    if (id == "event")
        return "/mnt/mmc2/EventMovie/";
    if (id == "motion")
        return "/mnt/mmc/MotionMovie/";
    return nullptr;
}

void selectListKind(REC_Select sel)
{
    static const struct {
        REC_Type plain;
        const char *id;
    } kKinds[] = {{REC_ALWAYS, "always"}, {REC_EVENT, "event"}, {REC_MOTION, "motion"}};
    if (sel < SEL_ALWAYS || sel > SEL_MOTION)
        return;
    const REC_Type plain = kKinds[sel].plain;
    // plain + 1 is the reversed value of the same kind. With list_md at REC_EVENT (2), SEL_EVENT
    // gives 3, oldest first; chosen again, 3 is not the plain value, so it goes back to 2, newest
    // first.
    const bool flip = list_md == plain;
    list_md = flip ? static_cast<REC_Type>(plain + 1) : plain;
    listmenu.Id = kKinds[sel].id;
    listmenu.ListOrder = flip ? ORDER_OLDTIME : ORDER_NEWTIME;
}
