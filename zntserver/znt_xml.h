// XML text escaping for the replies: names from a card, the plate, the Wi-Fi
// record and the system-initial texts may hold markup characters.
#pragma once
#include <cstddef>
#include <string>

// The text (at most max bytes, up to its first NUL) with '&', '<' and '>'
// replaced by their entities.
std::string znt_xml_escape(const char *text, size_t max);
