// clipscan: reads clips of the simulated board's file writers and prints,
// one line per clip, its channel and the frame serials it holds:
//   <file> ch <n> frames <n> serials <first> <last> breaks <n> <closed|open>
// A file that is not a clip prints "<file> unreadable".
#include "sim_clip.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: clipscan CLIP...\n");
        return 2;
    }
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        SimClipFrames c;
        if (sim_clip_read(argv[i], &c) != 0) {
            printf("%s unreadable\n", argv[i]);
            rc = 1;
            continue;
        }
        printf("%s ch %d frames %d serials %d %d breaks %d %s\n", argv[i], c.channel, c.frames, c.first, c.last,
               c.breaks, c.complete ? "closed" : "open");
    }
    return rc;
}
