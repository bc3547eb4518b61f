/*
 * Makes arbitrary bytes fit to stand as text in an XML document. The escape loop asks the UTF-8
 * check for the length of the next character, then replaces, encodes or copies it. No state is
 * kept between calls.
 */
#include "znt_xml.h"

#include <cstring>

namespace {

const char *const kReplacement = "\xEF\xBF\xBD";

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

const char *entity(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    default: return nullptr;
    }
}

bool allowed_control(unsigned char c)
{
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// No surrogate, no overlong form, nothing above U+10FFFF, not U+FFFE or
// U+FFFF.
size_t znt_utf8_char(const unsigned char *p, size_t n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    for (size_t i = 1; i < len; ++i)
        if (!continuation(p[i]))
            return 0;
    // Second-byte limits: ED A0 80, for example, would be the surrogate U+D800.
    const unsigned char d = p[1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;
    if (c == 0xEF && d == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
        return 0;
    return len;
}

std::string znt_xml_escape(const char *text, size_t max)
{
    std::string out;
    if (!text)
        return out;
    const size_t n = strnlen(text, max);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        size_t len = znt_utf8_char(p + i, n - i);
        // Only one byte is skipped, so E2 82 cut off by max gives two replacements and a valid
        // character after it survives.
        if (len == 0 || !allowed_control(p[i])) {
            out += kReplacement;
            ++i;
        } else if (const char *e = entity(text[i])) {
            out += e;
            ++i;
        } else {
            out.append(text + i, len);
            i += len;
        }
    }
    return out;
}
