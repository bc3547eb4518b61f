#include "znt_xml.h"

#include <cstring>

std::string znt_xml_escape(const char *text, size_t max)
{
    std::string out;
    if (!text)
        return out;
    size_t n = strnlen(text, max);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        switch (text[i]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += text[i];
        }
    }
    return out;
}
