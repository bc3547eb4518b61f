// platescan: the plate-recognition process that recorderd starts with
// seventeen integers. It announces itself, then serves recognition or
// photo-save requests for the rest of its life.
#include "ANPRLib.h"
#include "main.h"

#include "platform/board_path.h"
#include "platform/plat_init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

// The queue id is stored before the thread is created, because Ulmo_run receives on adas_id from
// its first turn.
void Ulmo_plate_init(void)
{
    adas_id = AdasMsgInit();
    printf("%s adas_id=%d\n", "Ulmo_plate_init", adas_id.load());
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Ulmo_run, nullptr) == 0)
        pthread_detach(thread);
}

void start_up(int test)
{
    printf("platescan (%d %d) (%d %d) bmp(%d) g_verify=%d\n", picY[PIC_LEFT], picY[PIC_TOP], picY[PIC_RIGHT],
           picY[PIC_BOTTOM], picY[PIC_FORMAT], g_verify);
    // The folders are switched before InitZvList() below, which lists whatever these two paths
    // name at that moment.
    if (g_EventSDSaveFunc) {
        snprintf(PLATE_PATH_DRV, sizeof(PLATE_PATH_DRV), "%s", "/mnt/mmc/Photo");
        snprintf(PLATE_DUMMYPATH_DRV, sizeof(PLATE_DUMMYPATH_DRV), "%s", "/mnt/mmc/system/Plate");
    }
    // ulmo_init is 1 while the recogniser still has to be initialised; save-only mode leaves it at
    // 1.
    if (ulmo_init == 1 && g_DetectOnly == 0) {
        ulmo_init = 0;
        ULMO_ANPR_KOR_Init();
    }
    ULMO_ANPR_SAVE_Init(g_EventSDSaveFunc);
    InitZvList();
    std::string mkdir = "mkdir " + board_arg(g_EventSDSaveFunc ? "/mnt/mmc/Photo" : "/mnt/mmc2/Photo");
    // An existing folder only makes the command exit non-zero, which passes silently; -1 means it
    // could not be run.
    if (system(mkdir.c_str()) == -1)
        perror("mkdir");
    Ulmo_plate_init();
    ctrl_msg start;
    memset(&start, 0, sizeof(start));
    start.body.cmd = 4;
    Ulmo_to_Top_Send_Msg(start);
    sleep(1);
    (void)test;
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (plat_init("platescan") != 0)
        return 1;
    printf("Init argc(%d)\n", argc);
    int test = 0;
    if (!ulmo_read_args(argc, argv, &test)) {
        fprintf(stderr, "usage: platescan left top right bottom photo-format test max-height min-height reuse "
                        "verify tracking save-only rear-left rear-top rear-right rear-bottom card\n");
        return 1;
    }
    start_up(test);
    for (;;) {
        if (g_DetectOnly) {
            // Each call saves one channel, front first, so with both copies waiting the second
            // call takes the rear.
            if (req_decoder_F.load(std::memory_order_acquire))
                WriteYData_For_SaveOnly();
            if (req_decoder_R.load(std::memory_order_acquire))
                WriteYData_For_SaveOnly();
        } else if (req_decoder.load(std::memory_order_acquire)) {
            WriteYData(plate_phyaddr, plate_frameWidth, plate_frameHeight, test);
            // Lowered only after the pass: while it is raised the message thread answers busy and
            // leaves the address and frame size alone.
            req_decoder.store(0, std::memory_order_release);
        }
        usleep(500);
    }
}
