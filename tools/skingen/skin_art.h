// What each image of the generated skin shows and where the screens draw
// it: the art table (skin_art.tsv) read into rules, and the painter that
// draws one image from its rule. Places where a screen answers a touch come
// from the screens' own touch table (touch_areas).
#pragma once

#include <QColor>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

enum class ArtKind { Backdrop, Page, Popup, Tile, Value, Title, Icon, Text, Gauge, Tab, Segment, Fill, Frame };

// One line of the art table: the images whose base key matches the pattern
// (a glob: '*' matches any run of characters), where the screens draw them
// and how they look.
struct ArtRule {
    QString pattern;
    QRegularExpression match; // the pattern, compiled
    QString where; // "full", "popup", "x,y,w,h" or "table:index" (a touch place)
    ArtKind kind = ArtKind::Tile;
    QMap<QString, QString> opts;
};

// The lines of a tab-separated table file with their numbers, blank lines
// and '#' comments left out.
struct SkinTabLine {
    int number;
    QStringList cols;
};
QVector<SkinTabLine> skinTabLines(const QByteArray &text);

// Reads the table: tab-separated pattern, place, kind and options
// ("name=value" or "name", separated by blanks); '#' starts a comment line.
bool skinReadArt(const QByteArray &text, QVector<ArtRule> *rules, QString *error);
// The first rule whose pattern matches, or null.
const ArtRule *skinArtFor(const QVector<ArtRule> &rules, const QString &baseKey);
// The place of a rule on a panel of w x h (full-screen pictures fill it; the
// layout itself is the 480 x 272 one of the touch table); false when the
// place names nothing.
bool skinArtPlace(const ArtRule &rule, int w, int h, QRect *place);
// A place or an option's value for the panel: "A|B" is A on the 480-wide
// panels and B on the 800-wide one, where the screens draw at other offsets.
QString skinForPanel(const QString &value, int panelWidth);

// One image to paint.
struct ArtJob {
    ArtKind kind = ArtKind::Tile;
    QRect place; // where the screen draws it
    QMap<QString, QString> opts;
    QString lang;  // "kor", "eng", "jap" or "chi"
    bool hasWords = false; // a text-bearing image of the skin: captions in words
    QString words;         // its own words in its language
    std::function<QString(const QString &)> say; // words of a caption key in its language
    QRgb mark = 0;         // a colour no other image has, at skinMarkPlace
};

QImage skinPaintArt(const ArtJob &job);
// Where an image keeps its mark: the top-left pixel, or on a keyed image
// the first pixel of its drawing (in reading order), so that the mark never
// shows as a dot on the video around it.
QPoint skinMarkPlace(const QImage &image);
