// Format-free mode: the cards' hidden pool folders and the check for a card
// that was formatted elsewhere and still needs its pools.
#pragma once

enum { FF_FRESH_CARD_CLUSTERS = 2000 };

// 1 when a card holds at most 2,000 used clusters (and the request file for
// its pools has been written to the SD card), else 0.
int b_chk_genfdummy(void);
// Creates and hides the "system" folder and the pool folders of card 0 or 1;
// -1 for another card.
int formatfree_create_dirs(int card);
