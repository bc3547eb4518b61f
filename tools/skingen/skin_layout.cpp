/*
 * Turns the keys of the loader and overlay tables into a plan: a value for each key, plus a paint
 * job for each image key. skinPlan feeds them to one PlanBuilder, the default skin first and then
 * the three other languages; the builder appends as it goes, so the order of calls fixes both the
 * order of sections and the mark colours. Art rules supply place and look, the word table the
 * captions. The remaining functions only read the finished plan, to draw an image or to write the
 * ini and manifest texts; the manifest prints markAt, which planning leaves at its default.
 */
#include "skin_layout.h"

#include "skin_table.h"

#include <QRegularExpression>
#include <QSet>

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to this file.
const char kSkinBoardDir[] = "/opt/cbb";

const QString &SkinWords::in(const QString &lang) const
{
    if (lang == "eng")
        return eng;
    if (lang == "jap")
        return jap;
    if (lang == "chi")
        return chi;
    // Korean is the default skin's text, so an unknown code ends here too.
    return kor;
}

namespace {

struct KeyParts {
    QString group, elem, attr;
};

// Splits at the first '/' and at the last '.' after it, so an element may hold dots itself:
// "font/size.preview.user" gives "font", "size.preview" and "user".
KeyParts splitKey(const QString &key)
{
    KeyParts p;
    p.group = key.section('/', 0, 0);
    QString rest = key.section('/', 1);
    int dot = rest.lastIndexOf('.');
    if (dot < 0) { // an attribute-less key such as "preview/viewstatusrear"
        p.elem = rest;
        return p;
    }
    p.elem = rest.left(dot);
    p.attr = rest.mid(dot + 1);
    return p;
}

bool isImageAttr(const QString &attr, const QString &key)
{
    return attr.startsWith("img") || attr == "bg" || (attr.isEmpty() && key.startsWith("preview/"));
}

// The group keeps its language suffix, so the variants do not overwrite each other:
// "popup_eng/RecStart.imgdown" becomes "skin/popup_eng/RecStart.imgdown.png", while a plain "img"
// is left out of the name.
QString imageFile(const QString &group, const QString &elem, const QString &attr)
{
    QString name = attr.isEmpty() || attr == "img" ? elem : elem + "." + attr;
    return "skin/" + group + "/" + name + ".png";
}

QString systemValue(const QString &key, const SkinPanel &panel)
{
    static const QMap<QString, QString> values = {
        {"color/trans.r", "255"}, {"color/trans.g", "0"}, {"color/trans.b", "8"},
        {"color/bg.r", "12"}, {"color/bg.g", "17"}, {"color/bg.b", "25"},
        {"color/preview.text.r", "255"}, {"color/preview.text.g", "255"}, {"color/preview.text.b", "255"},
        {"font/family", "DejaVu Sans"}, {"font/size.default", "12"}, {"font/size.preview.user", "12"},
        {"font/size.preview.debug", "10"}, {"font/size.list", "12"}};
    if (key == "lcd/width")
        return QString::number(panel.width);
    if (key == "lcd/height")
        return QString::number(panel.height);
    // An empty result tells add() that the key has no fixed value, so no value in the table may be
    // empty.
    return values.value(key);
}

// A colour of its own for image number i, close to the backdrop so that the
// marked pixel does not show, yet none of the colours the art paints flat
// (its blue stays above the darkest backdrop's).
QRgb markOf(int i)
{
    // Each channel takes one base-16 digit of i, which keeps the colours distinct for i below
    // 4096. Image 300 has the digits 1, 2 and 12 and gets (20, 14, 37).
    return qRgb(8 + i % 16, 12 + (i / 16) % 16, 36 + (i / 256) % 16);
}

QString baseGroup(const QString &group)
{
    static const QRegularExpression lang("_(eng|jap|chi)$");
    QString g = group;
    return g.remove(lang);
}

// Options taken from the element's name: a '#' in its text stands for its
// last number ("ONGPS_L_60" a 60 sign; "#/10" a tenth of it); a dial segment "R12_3" is piece 12, filled to 3
// quarters.
void takeNumbers(const QString &elem, ArtJob *j)
{
    static const QRegularExpression number("(\\d+)(?!.*\\d)"), segment("(\\d+)_(\\d+)$");
    QString text = j->opts.value("text");
    if (text.contains('#')) {
        const QString n = number.match(elem).captured(1);
        // Must come before the plain '#' is replaced, which would use up its '#': with n = 25 this
        // gives "2.5", not "25/10".
        text.replace("#/10", QString::number(n.toInt() / 10.0, 'f', 1));
        j->opts["text"] = text.replace('#', n);
    }
    if (j->kind == ArtKind::Segment) {
        const QRegularExpressionMatch m = segment.match(elem);
        j->opts["n"] = m.captured(1);
        j->opts["q"] = m.captured(2);
    }
}

class PlanBuilder {
public:
    SkinPlan plan;
    // The word table and the rules are held by reference and must outlive the builder; the panel
    // is copied.
    PlanBuilder(const SkinWordTable &words, const QVector<ArtRule> &art, SkinPanel panel)
        : words_(words), art_(art), panel_(panel)
    {
        size_t no = 0;
        const SkinOverlayEntry *e = skinOverlayEntries(&no);
        for (size_t i = 0; i < no; ++i)
            textBearing_.insert(QString("%1/%2").arg(e[i].group, e[i].key));
    }

    // Fixed system values win. Otherwise the element's place is looked up once for both uses: an
    // image takes its size from it, and the X, Y and size keys of the same element print its
    // numbers, so the two agree.
    void add(const QString &key)
    {
        const KeyParts p = splitKey(key);
        QString value = systemValue(key, panel_);
        if (value.isEmpty()) {
            const QString base = baseGroup(p.group);
            const QRect place = placeOf(base, p.elem);
            if (isImageAttr(p.attr, key)) {
                // image() numbers the mark by the current length of plan.images, so it has to run
                // before the append.
                SkinImagePlan img = image(key, p, base, place);
                plan.images.append(img);
                value = QString(kSkinBoardDir) + "/" + img.file;
            } else {
                value = QString::number(numberOf(p.attr, place));
            }
        }
        sectionOf(p.group).entries.append({key.section('/', 1), value});
    }

private:
    const SkinWordTable &words_;
    const QVector<ArtRule> &art_;
    SkinPanel panel_;
    QSet<QString> textBearing_;

    const ArtRule *ruleOf(const QString &baseKey) const { return skinArtFor(art_, baseKey); }

    // Where the screens draw an element: its image's rule, whichever of its
    // image keys the rule is written for.
    QRect placeOf(const QString &group, const QString &elem) const
    {
        // The first attribute whose rule also yields a valid place wins, so a rule with an
        // unusable place does not stop the search.
        for (const char *attr : {"img", "imgdown", "imgamdis", "bg"}) {
            const ArtRule *r = ruleOf(group + "/" + elem + "." + attr);
            QRect place;
            if (r && skinArtPlace(*r, panel_.width, panel_.height, &place))
                return place;
        }
        return QRect(0, 0, 64, 40);
    }

    SkinImagePlan image(const QString &key, const KeyParts &p, const QString &base, const QRect &place)
    {
        const QString baseKey = base + "/" + key.section('/', 1);
        SkinImagePlan img;
        img.key = key;
        img.file = imageFile(p.group, p.elem, p.attr);
        // Skips the base name and the underscore: "popup_eng" with base "popup" leaves "eng".
        img.lang = p.group == base ? "kor" : p.group.mid(base.size() + 1);
        img.words = words_.value(baseKey).in(img.lang);
        img.mark = markOf(plan.images.size());
        const ArtRule *rule = ruleOf(baseKey);
        img.rule = rule ? rule->pattern : "-";
        ArtJob &j = img.job;
        j.place = place;
        j.kind = rule ? rule->kind : ArtKind::Value;
        if (rule)
            for (auto o = rule->opts.cbegin(); o != rule->opts.cend(); ++o)
                j.opts[o.key()] = skinForPanel(o.value(), panel_.width);
        // Needs the kind and the options set above, because it rewrites "text" and adds to the
        // options of a segment.
        takeNumbers(p.elem, &j);
        j.lang = img.lang;
        j.hasWords = textBearing_.contains(baseKey) || (rule && rule->opts.contains("words"));
        j.words = img.words;
        j.mark = img.mark;
        // The job outlives the builder, so the lambda takes its own copy of the table instead of
        // reaching through this; QMap shares its data, which keeps the copy cheap.
        const SkinWordTable words = words_;
        const QString lang = img.lang;
        // in() returns a reference into the temporary from value(); the lambda's deduced return
        // type is a plain QString, so the text is copied before the temporary dies.
        j.say = [words, lang](const QString &k) { return words.value(k).in(lang); };
        img.width = place.width();
        img.height = place.height();
        return img;
    }

    // Whatever is not X, Y or WID counts as the height, an unknown attribute included.
    static int numberOf(const QString &attr, const QRect &g)
    {
        if (attr == "X")
            return g.x();
        if (attr == "Y")
            return g.y();
        if (attr == "WID")
            return g.width();
        return g.height();
    }

    // Sections keep the order in which their groups first appear. The reference holds only until
    // the next new section, since append may move the vector's data.
    SkinSection &sectionOf(const QString &group)
    {
        for (SkinSection &s : plan.sections)
            if (s.group == group)
                return s;
        plan.sections.append({group, {}});
        return plan.sections.last();
    }
};

} // namespace

int SkinPlan::keyCount() const
{
    int n = 0;
    for (const SkinSection &s : sections)
        n += s.entries.size();
    return n;
}

bool skinReadWords(const QByteArray &text, SkinWordTable *words, QString *error)
{
    for (const SkinTabLine &l : skinTabLines(text)) {
        const QStringList &cols = l.cols;
        // An empty QString() compares equal to an empty cell, so a missing text is refused like a
        // repeated key. Lines read before the bad one stay in *words.
        if (cols.size() != 5 || cols.contains(QString()) || words->contains(cols[0])) {
            *error = QString("line %1: want a new key and four texts, tab-separated").arg(l.number);
            return false;
        }
        words->insert(cols[0], {cols[1], cols[2], cols[3], cols[4]});
    }
    return true;
}

SkinPlan skinPlan(const SkinWordTable &words, const QVector<ArtRule> &art, SkinPanel panel)
{
    PlanBuilder b(words, art, panel);
    size_t nl = 0;
    const SkinLoader *loaders = skinLoaders(&nl);
    // The fields of a loader may have a null key; these are skipped.
    for (size_t i = 0; i < nl; ++i)
        for (size_t k = 0; k < loaders[i].count; ++k)
            if (loaders[i].fields[k].key)
                b.add(QString::fromLatin1(loaders[i].fields[k].key));
    size_t no = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&no);
    // Only overlay entries get language variants, one whole language after another.
    for (const char *suffix : {"_eng", "_jap", "_chi"}) {
        for (size_t i = 0; i < no; ++i)
            b.add(QString("%1%2/%3").arg(e[i].group, suffix, e[i].key));
    }
    return b.plan;
}

QImage skinDrawImage(const SkinImagePlan &img)
{
    return skinPaintArt(img.job);
}

QByteArray skinIniText(const SkinPlan &plan)
{
    QByteArray out;
    for (const SkinSection &s : plan.sections) {
        out += "[" + s.group.toLatin1() + "]\n";
        for (const SkinEntry &e : s.entries)
            out += e.key.toLatin1() + "=" + e.value.toLatin1() + "\n";
        out += "\n";
    }
    return out;
}

QByteArray skinManifestText(const SkinPlan &plan)
{
    // Which image a screen shows at a place: the image's mark stands there
    // (where nothing is drawn over it), at the top-left pixel or, on a keyed
    // image, at the first pixel of its drawing.
    QByteArray out = "# key\tfile\twidth x height\tmark (no other image's colour)\tart rule\tmark at x,y\n";
    // Each arg() call fills the lowest numbers still open: the first takes %1 and %2, the next %3,
    // and so on, so the calls must keep the order of the columns.
    for (const SkinImagePlan &img : plan.images)
        out += QString("%1\t%2\t%3x%4\t%5\t%6\t%7,%8\n")
                   .arg(img.key, img.file)
                   .arg(img.width)
                   .arg(img.height)
                   .arg(QColor(img.mark).name(), img.rule)
                   .arg(img.markAt.x())
                   .arg(img.markAt.y())
                   .toLatin1();
    return out;
}
