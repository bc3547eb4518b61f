// The generated skin's plan: the value of every key and the image behind
// every image key.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

struct SkinImagePlan {
    QString key;  // full key, e.g. "popup/RecStart.img"
    QString file; // relative to the output folder, e.g. "skin/popup/RecStart.png"
    int width = 0;
    int height = 0;
    QColor color;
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

// The board folder the images are installed in.
extern const char kSkinBoardDir[]; // "/opt/cbb"

SkinPlan skinPlan();
QImage skinDrawImage(const SkinImagePlan &img);
QByteArray skinIniText(const SkinPlan &plan);
QByteArray skinManifestText(const SkinPlan &plan);
