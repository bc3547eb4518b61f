// The key scan thread.
#include "jx_keyscan_thr.h"

#include "zvgpio_client.h"

#include "cbb_globals.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

// The model's key inputs in bit order (4, 8, 16, 32).
int key_pins(const int **pins)
{
    // The position in the list sets the code: with {126, 102} pin 126 gives 4 and pin 102 gives 8,
    // and with {102, 126} it is the other way round.
    static const int one102[] = {102}, one126[] = {126}, two126[] = {126, 102}, four[] = {126, 102, 79, 78},
                     two102[] = {102, 126};
    int m = g_ModelName;
    if ((m >= 0 && m <= 11) || (m >= 18 && m <= 22) || (m >= 24 && m <= 30) || m == 32) {
        *pins = one102;
        return 1;
    }
    if (m == 13) {
        *pins = one126;
        return 1;
    }
    if (m == 14 || m == 15 || m == 23) {
        *pins = two126;
        return 2;
    }
    if (m == 16) {
        *pins = four;
        return 4;
    }
    *pins = two102;
    return 2;
}

// True when at least one key is held in both reads, as when a second key joins the first.
bool shares_key(int a, int b) { return (a & b) != 0; }

void KeyscanThread(tarnel_t *ctx)
{
    JxKeyscanData *k = ctx->p_jx_keyscan;
    printf("key scan thread start~~~\n");
    // Ends on its own stop flag or when the whole context quits.
    while (!k->stop && !ctx->quit) {
        jx_keyscan_step(ctx, &k->dec);
        if (k->sleep_ms)
            k->sleep_ms(20);
        else
            usleep(20000);
    }
    printf("key scan thread end~~~\n");
}

} // namespace

int jx_keyscan_read(void)
{
    const int *pins = nullptr;
    int n = key_pins(&pins);
    int bits = 0;
    for (int i = 0; i < n; ++i) {
        int level = 1;
        // A read that cannot reach the driver is a released key.
        if (zv_gpio_read_checked(pins[i], &level) != 0)
            return 0;
        // Keys read 0 when pressed. On model 14 both keys together give 4 + 8 = 12.
        if (level == 0)
            bits |= 4 << i;
    }
    return bits;
}

// States: 0 idle, 1 settling, 2 and 3 short press, 5 changed combination, 4 ignored until release.
// A short press is reported on release, a long one while still held and shifted left by 8. Four
// equal reads make a press valid, about 60 ms at 20 ms a read. The 92nd read makes it long, after
// about 1.8 s, so key 4 then gives 1024.
int jx_keyscan_decode(KeyDecoder *d, int bits)
{
    int report = 0;
    if (bits == 0) {
        // Released from state 1, 4 or 5 the press gives no code: it was too short, already
        // reported or a changed combination.
        if (d->state == 2 || d->state == 3)
            report = d->bits;
        d->state = 0;
        d->count = 0;
        return report;
    }
    switch (d->state) {
    case 0:
        d->state = 1;
        d->count = 0;
        break;
    case 1:
        ++d->count;
        if (bits == d->bits) {
            if (d->count > 2)
                d->state = 2;
        } else {
            // A second key joining the first leads to state 5, which can only end in a long press:
            // 4 followed by 12 gives 3072. An unrelated key starts over.
            d->state = shares_key(bits, d->bits) ? 5 : 0;
        }
        break;
    case 2:
        ++d->count;
        if (bits == d->bits) {
            if (d->count > 15)
                d->state = 3;
        } else {
            // A change up to count 14 may still become a long combination; a later one is ignored
            // until all keys are up.
            d->state = d->count <= 14 ? 5 : 4;
        }
        break;
    case 3:
    case 5:
        ++d->count;
        if (bits != d->bits) {
            d->state = 4;
        } else if (d->count > 90) {
            d->state = 4;
            report = d->bits << 8;
        }
        break;
    default:
        ++d->count;
        break;
    }
    d->bits = bits;
    return report;
}

int jx_keyscan_step(tarnel_t *ctx, KeyDecoder *d)
{
    int code = jx_keyscan_decode(d, jx_keyscan_read());
    if (code == 0)
        return 0;
    printf("key:%d\n", code);
    if (g_HWWifiFunc) {
        bool m16 = g_ModelName == 16;
        // The volume keys of model 16 (16 and 32) get no touch sound here because volume_step
        // plays its own, and code 1024 on other models is answered in key_action.
        if ((m16 && code != 16 && code != 32) || (!m16 && code != 1024)) {
            if (!m16)
                printf("%s(%d)::::keyscan JX_TOUCH_SOUND\n", "jx_keyscan_thr", __LINE__);
            AudioVoice(ctx, 34);
        }
    }
    int32_t c = code;
    JxQueuePush(ctx->p_q_key, &c, sizeof(c));
    return code;
}

int jx_keyscan_init(tarnel_t *ctx)
{
    printf("jx_keyscan_init\n");
    if (!ctx) {
        printf(" ERROR  (%s|%s|%d): jx_keyscan_init.....\n", "jx_keyscan_thr.c", "jx_keyscan_init", __LINE__);
        return -1;
    }
    if (ctx->p_jx_keyscan)
        return 0;
    JxKeyscanData *k = new (std::nothrow) JxKeyscanData();
    if (!k)
        return -1;
    // Set before the thread starts, because the thread reads it first. If the start fails it is
    // taken back, so a later init can try again.
    ctx->p_jx_keyscan = k;
    try {
        k->thread = std::thread(KeyscanThread, ctx);
    } catch (const std::system_error &) {
        printf(" ERROR  (%s|%s|%d): KeyscanThread create fail.\n", "jx_keyscan_thr.c", "jx_keyscan_init", __LINE__);
        ctx->p_jx_keyscan = nullptr;
        delete k;
        return -4;
    }
    return 0;
}

int jx_keyscan_deinit(tarnel_t *ctx)
{
    printf("jx_keyscan_deinit\n");
    if (!ctx || !ctx->p_jx_keyscan)
        return 0;
    JxKeyscanData *k = ctx->p_jx_keyscan;
    k->stop = 1;
    // The thread works on this record, so it must have ended before the delete.
    if (k->thread.joinable())
        k->thread.join();
    ctx->p_jx_keyscan = nullptr;
    delete k;
    return 0;
}
