// The generated skin's plan: the value of every key and the image behind
// every image key, for one panel size.
#pragma once

#include "skin_art.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVector>

// The words of the images and of the places they show: key to the Korean
// (the default skin's), English, Japanese and Chinese text.
struct SkinWords {
    QString kor, eng, jap, chi;
    const QString &in(const QString &lang) const;
};
using SkinWordTable = QMap<QString, SkinWords>;

// Reads the word file: tab-separated key, Korean, English, Japanese,
// Chinese; '#' starts a comment line. Returns false (and says why in *error)
// on a bad line.
bool skinReadWords(const QByteArray &text, SkinWordTable *words, QString *error);

struct SkinImagePlan {
    QString key;  // full key, e.g. "popup/RecStart.img"
    QString file; // relative to the output folder, e.g. "skin/popup/RecStart.png"
    int width = 0;
    int height = 0;
    QString lang;    // "kor" for the default skin's images, else "eng", "jap" or "chi"
    QString words;   // what the image says, in its language (may be empty)
    QRgb mark = 0;   // a colour no other image has (skinMarkPlace)
    QPoint markAt;   // where the drawn image holds it
    QString rule;    // the art table's pattern that drew it, "-" for none
    ArtJob job;
};

struct SkinEntry {
    QString key;
    QString value;
};

struct SkinSection {
    QString group;
    QVector<SkinEntry> entries;
};

struct SkinPlan {
    QVector<SkinSection> sections; // in file order
    QVector<SkinImagePlan> images;
    int keyCount() const;
};

struct SkinPanel {
    int width = 480;
    int height = 272;
};

// The board folder the images are installed in.
extern const char kSkinBoardDir[]; // "/opt/cbb"

SkinPlan skinPlan(const SkinWordTable &words, const QVector<ArtRule> &art, SkinPanel panel = SkinPanel());
QImage skinDrawImage(const SkinImagePlan &img);
QByteArray skinIniText(const SkinPlan &plan);
QByteArray skinManifestText(const SkinPlan &plan);
