// The generated skin's plan: the value of every key and the image behind
// every image key.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVector>

struct SkinImagePlan {
    QString key;  // full key, e.g. "popup/RecStart.img"
    QString file; // relative to the output folder, e.g. "skin/popup/RecStart.png"
    int width = 0;
    int height = 0;
    QColor color;
    QString lang;  // "eng", "jap", "chi" for a language image, else empty
    QString words; // what the image says, in its language (may be empty)
};

// The words of the language images: base key ("popup/RecStart.img") to the
// English, Japanese and Chinese text.
struct SkinWords {
    QString eng, jap, chi;
};
using SkinWordTable = QMap<QString, SkinWords>;

// Reads the word file: tab-separated key, English, Japanese, Chinese; '#'
// starts a comment line. Returns false (and says why in *error) on a bad line.
bool skinReadWords(const QByteArray &text, SkinWordTable *words, QString *error);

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

// The board folder the images are installed in.
extern const char kSkinBoardDir[]; // "/opt/cbb"

SkinPlan skinPlan(const SkinWordTable &words = SkinWordTable());
QImage skinDrawImage(const SkinImagePlan &img);
QByteArray skinIniText(const SkinPlan &plan);
QByteArray skinManifestText(const SkinPlan &plan);
