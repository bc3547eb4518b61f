// The clip-file list behind the clip list and the integrity check screens:
// the regular files of one kind's folder, sorted by time, in pages of six.
#pragma once

#include "config.h"

#include <QDir>
#include <QStringList>
#include <memory>

// The tab shown and its order; the plain values list newest first.
enum REC_Type {
    REC_ALWAYS = 0,
    REC_ALWAYS_REVERSED,
    REC_EVENT,
    REC_EVENT_REVERSED,
    REC_MOTION,
    REC_MOTION_REVERSED,
    REC_TYPE_MAX
};

enum REC_Select { SEL_ALWAYS = 0, SEL_EVENT, SEL_MOTION };

class FileList
{
public:
    // Folder of the kind in listmenu.Id (board paths); page back to 1.
    void readFile(Menu_Config *menu);
    int getMaxItem() const { return strFileList ? strFileList->size() : 0; }
    int getMaxPage() const { return maxpage ? maxpage : 1; }
    int getPage() const { return page; }
    void setPage(int p) { page = p; }
    // 0 previous, 1 next, 2 last, 3 first.
    void Scroll(int dir);
    QStringList getFileList() const;
    QStringList getFileListAll() const { return strFileList ? *strFileList : QStringList(); }
    // The clip's board path; empty for an index outside the list.
    QString getFileName(int index) const;
    void FileListClear();
    void setListCount(int n) { maxlistcount = n; }
    int getMaxListCount() const { return maxlistcount; }
    QString folder() const { return path; }

private:
    std::unique_ptr<QDir> fileDir;
    std::unique_ptr<QStringList> strFileList;
    QString path;
    int page = 1;
    int maxpage = 0;
    int maxlistcount = 6;
};

extern FileList filelist, ks_filelist;
extern REC_Type list_md;

// The tab rule: the kind already shown flips its order, another kind shows
// newest first; sets list_md and listmenu (the caller reads its list).
void selectListKind(REC_Select sel);

// The board folder (with its slash) of a listmenu.Id; null for another id.
const char *clipFolderPrefix(const QString &id);
