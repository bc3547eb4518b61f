// The option table: the option file beside the program, then the
// command-line pairs; relative path options resolved against the file.
#include "zntserver.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { LINE_MAX_LEN = 8192, PATH_LEN = 4096 };

// A null source becomes an empty string, so each stored name and value is non-null and only an
// unused slot is null.
char *dup_text(const char *s)
{
    char *p = strdup(s ? s : "");
    if (!p)
        znt_fatal("%s", "Out of memory");
    return p;
}

// The option file named on the command line, else "zntserver.conf" beside
// the program. Returns the open file or null; fills opts->config_file.
FILE *open_option_file(char **argv, ZntOptions *opts, int *first_pair)
{
    char path[PATH_LEN];
    // A first argument without a leading dash names the option file, and the pairs then begin at
    // argv[2].
    if (argv[1] && argv[1][0] != '-') {
        if (!realpath(argv[1], opts->config_file))
            snprintf(opts->config_file, sizeof opts->config_file, "%s", argv[1]);
        FILE *fp = fopen(opts->config_file, "r");
        // A file the user named must open, whereas a missing default file gives null and the
        // defaults stay.
        if (!fp)
            znt_fatal("Cannot open config file %s: %s", opts->config_file, strerror(errno));
        *first_pair = 2;
        return fp;
    }
    const char *slash = strrchr(argv[0], '/');
    // The precision keeps the slash: for "/opt/bin/zntserver" it lies at offset 8, so 9
    // characters, "/opt/bin/", are copied.
    if (slash)
        snprintf(path, sizeof path, "%.*s%s", static_cast<int>(slash - argv[0] + 1), argv[0], "zntserver.conf");
    else
        snprintf(path, sizeof path, "%s", "zntserver.conf");
    if (!realpath(path, opts->config_file))
        snprintf(opts->config_file, sizeof opts->config_file, "%s", path);
    *first_pair = 1;
    return fopen(opts->config_file, "r");
}

void load_option_file(FILE *fp, ZntOptions *opts)
{
    fprintf(stderr, "Loading config file %s\n", opts->config_file);
    // name and value are as large as line, so the unbounded conversions below cannot store more
    // than fgets read.
    static char line[LINE_MAX_LEN], name[LINE_MAX_LEN], value[LINE_MAX_LEN];
    int line_no = 0;
    while (fgets(line, sizeof line, fp)) {
        ++line_no;
        const char *p = line;
        while (isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '#' || *p == '\0')
            continue;
        // The value runs to the line end or the first '#', inner spaces included; a name alone
        // converts one field and is reported.
        if (sscanf(p, "%s %[^\r\n#]", name, value) == 2)
            znt_set_option(opts, name, value);
        else
            printf("%s: line %d is invalid, ignoring it:\n %s", opts->config_file, line_no, line);
    }
}

} // namespace

void znt_read_options(char **argv, ZntOptions *opts)
{
    int first = 1;
    FILE *fp = open_option_file(argv, opts, &first);
    if (fp) {
        load_option_file(fp, opts);
        fclose(fp);
    }
    // macOS passes "-psn_" to programs opened from the Finder; the command line is then ignored.
    if (argv[1] && strncmp(argv[1], "-psn_", 5) == 0)
        return;
    // Pairs are set after the file's, so they win. Checking argv[i + 1] first keeps the step of
    // two from passing the closing null.
    for (int i = first; argv[i]; i += 2) {
        if (argv[i][0] != '-' || !argv[i + 1]) {
            fprintf(stderr, "kkkkkkkkkkk cmd_line_opts_start=%d i=%d %s\n", first, i, argv[i]);
            znt_usage();
        }
        znt_set_option(opts, argv[i] + 1, argv[i + 1]);
    }
}

void znt_set_option(ZntOptions *opts, const char *name, const char *value)
{
    for (int k = 0; k < ZNT_OPTION_SLOTS / 2; ++k) {
        char **pair = &opts->slot[2 * k];
        if (!pair[0]) {
            // Pairs 0 to 48 may be filled; the last one stays empty and ends every scan.
            if (k >= ZNT_MAX_OPTIONS)
                znt_fatal("%s", "Too many options specified");
            pair[0] = dup_text(name);
            pair[1] = dup_text(value);
            pair[2] = nullptr;
            return;
        }
        if (strcmp(pair[0], name) == 0) {
            // The old value is freed before the new one is copied, so value must not be the string
            // znt_get_option returned for this name.
            free(pair[1]);
            pair[1] = dup_text(value);
            return;
        }
    }
    znt_fatal("%s", "Too many options specified");
}

// The result belongs to the table and dies when the option is set again or the table is freed.
const char *znt_get_option(const ZntOptions *opts, const char *name)
{
    for (int k = 0; k < ZNT_OPTION_SLOTS / 2 && opts->slot[2 * k]; ++k)
        if (strcmp(opts->slot[2 * k], name) == 0)
            return opts->slot[2 * k + 1];
    return nullptr;
}

void znt_make_path_absolute(ZntOptions *opts, const char *name)
{
    const char *value = znt_get_option(opts, name);
    if (!value || !*value || value[0] == '/')
        return;
    char joined[PATH_LEN], resolved[PATH_MAX];
    const char *slash = strrchr(opts->config_file, '/');
    // With "/etc/znt/zntserver.conf", the value "www" becomes "/etc/znt/www".
    if (slash)
        snprintf(joined, sizeof joined, "%.*s/%s", static_cast<int>(slash - opts->config_file), opts->config_file,
                 value);
    else
        snprintf(joined, sizeof joined, "./%s", value);
    // A path that does not exist yet keeps its joined form.
    znt_set_option(opts, name, realpath(joined, resolved) ? resolved : joined);
}

void znt_free_options(ZntOptions *opts)
{
    // Clearing each slot leaves an empty table, so a second call does nothing.
    for (int i = 0; i < ZNT_OPTION_SLOTS && opts->slot[i]; ++i) {
        free(opts->slot[i]);
        opts->slot[i] = nullptr;
    }
}
