#include "platform/status.h"

#include "platform/sim_files.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/stat.h>

void plat_status_publish(const char *name, const char *fmt, ...)
{
    if (!name || !fmt || !*name || std::string(name).find('/') != std::string::npos)
        return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    mkdir(sim_path("status").c_str(), 0755);
    std::string text = line;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    sim_write_text(std::string("status/") + name, text);
}
