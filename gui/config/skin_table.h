// The loader tables behind GetConfig: one ordered table of (key, member, kind)
// per loader, run by one frame. Also used by the skin generator, the tests and
// the overlay loaders.
#pragma once

#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>

enum class SkinKind {
    Text,      // an image path or a family name: toString()
    Number,    // a position, size, colour or LCD value: toInt()
    FontSize,  // toInt() + targetSize
    Increment, // no key: targetSize becomes 4
};

struct SkinField {
    const char *key; // null for SkinKind::Increment
    SkinKind kind;
    QString *text;
    int *number;
};

struct SkinLoader {
    const char *name; // the loader's function name
    const SkinField *fields;
    size_t count;
};

// One overlay entry: the key within a language group ("<group>_eng" ...).
struct SkinOverlayEntry {
    const char *group; // the base group
    const char *key;
    QString *member;
};

// Where the loaders read from: a fresh one per loader, as each loader opens
// the skin file anew.
class SkinReader {
public:
    virtual ~SkinReader() = default;
    virtual QVariant value(const QString &key) = 0;
};
using SkinReaderFactory = std::function<std::unique_ptr<SkinReader>()>;

// The skin file of the board, "/opt/cbb/config.ini", resolved through the board paths.
QString skinFilePath();
// A reader on the skin file (INI format, never written).
std::unique_ptr<SkinReader> openSkinFile();

// The 24 loaders in GetConfig's order.
const SkinLoader *skinLoaders(size_t *count);
// The overlay entries in their read order (292).
const SkinOverlayEntry *skinOverlayEntries(size_t *count);

// Runs one loader's table over a reader.
void skinLoad(const SkinLoader &loader, SkinReader &reader);
// Runs every loader in GetConfig's order, each on a fresh reader.
void skinLoadAll(const SkinReaderFactory &open);
// Writes an overlay's 292 members from the groups with the given suffix.
void skinOverlay(const char *suffix, SkinReader &reader);
