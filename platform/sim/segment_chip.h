// Model of the segment display's LED driver chip on GPIO 94 (strobe), 92
// (clock) and 93 (data). It decodes the line traffic and keeps what the
// display shows in sim/segment.
#pragma once

// Feeds one pin write. Returns true when the write was line traffic of a
// transfer (strobe low), which the chip takes and no pin file records.
bool sim_segment_feed(int pin, int level);
// The glyph a segment word shows (the dot bit ignored): '0'..'9', a letter
// of the texts, ' ' for none, '?' for an unknown pattern.
char sim_segment_glyph(unsigned word);
