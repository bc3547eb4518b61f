// XML text escaping for the replies: names from a card, the plate, the Wi-Fi
// record and the system-initial texts may hold markup characters, control
// bytes or bytes that are no UTF-8.
#pragma once
#include <cstddef>
#include <string>

// The text (at most max bytes, up to its first NUL) as XML character data:
// '&', '<', '>', '\'' and '"' as entities; a control byte other than tab,
// LF and CR, and every byte of a sequence that is no UTF-8 character XML
// allows, as U+FFFD. The documents stay well-formed whatever the text.
std::string znt_xml_escape(const char *text, size_t max);

// Length of the UTF-8 sequence at p (n bytes there) that encodes a character
// XML allows; 0 when there is none.
size_t znt_utf8_char(const unsigned char *p, size_t n);
