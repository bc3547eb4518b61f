// The clip integrity digest: sealing a clip as the writer does and checking
// it as the user's integrity screen does.
#include "board_fixture.h"

#include "zv_integrity.h"

#include <cstring>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}
void put4cc(Bytes &b, const char *cc) { b.insert(b.end(), cc, cc + 4); }
void set32(Bytes &b, size_t off, uint32_t v) { memcpy(&b[off], &v, 4); }

// A small clip in the writer's layout: header list with avih and the stream
// lists, a 1328-byte block ending in the movie list's LIST, the movie list
// and the index.
Bytes make_clip(uint32_t serial, uint32_t streams, uint32_t total_frames)
{
    Bytes b;
    put4cc(b, "RIFF");
    put32(b, 0);
    put4cc(b, "AVI ");
    put4cc(b, "LIST");
    put32(b, 0);
    put4cc(b, "hdrl");
    put4cc(b, "avih");
    put32(b, 56);
    const uint32_t avih[14] = {33333, 1000000, serial, 0x10, total_frames, 0, streams, 65536, 640, 480, 0, 0, 0, 0};
    for (uint32_t w : avih)
        put32(b, w);
    for (uint32_t s = 0; s < streams; ++s) {
        put4cc(b, "LIST");
        put32(b, 4 + 8 + 56 + 8 + 8);
        put4cc(b, "strl");
        put4cc(b, "strh");
        put32(b, 56);
        put4cc(b, s == 0 ? "vids" : "auds");
        for (int i = 0; i < 7; ++i)
            put32(b, 100 + (uint32_t)i + s);
        put32(b, total_frames + s); // dwLength
        for (int i = 0; i < 5; ++i)
            put32(b, 7);
        put4cc(b, "strf");
        put32(b, 8);
        put32(b, 1);
        put32(b, 2);
    }
    for (int i = 0; i < 1328 - 4; ++i)
        b.push_back((uint8_t)i);
    put4cc(b, "LIST");
    Bytes movi;
    put4cc(movi, "movi");
    for (int i = 0; i < 3000; ++i)
        movi.push_back((uint8_t)(i * 7));
    put32(b, (uint32_t)movi.size());
    b.insert(b.end(), movi.begin(), movi.end());
    put4cc(b, "idx1");
    put32(b, 32);
    for (int i = 0; i < 32; ++i)
        b.push_back((uint8_t)(255 - i));
    set32(b, 4, (uint32_t)b.size() - 8);
    return b;
}

} // namespace

class ClipIntegrityTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        g_dev_serial = 4242;
    }
    int check(const Bytes &clip)
    {
        write_file(bp("/mnt/mmc/clip.avi"), std::string(clip.begin(), clip.end()));
        return CheckAviIntegrity("/mnt/mmc/clip.avi");
    }
    Bytes sealed(uint32_t serial = 4242, uint32_t streams = 2, uint32_t frames = 900)
    {
        Bytes c = make_clip(serial, streams, frames);
        EXPECT_EQ(avi_seal_buffer(c.data(), c.size()), 0);
        return c;
    }
};

TEST_F(ClipIntegrityTest, SealedClipIsIntact)
{
    for (uint32_t streams : {0u, 1u, 2u, 4u})
        EXPECT_EQ(check(sealed(4242, streams)), 0) << streams;
    // Sealing a file gives the same digest as sealing the buffer.
    Bytes c = make_clip(4242, 2, 900);
    write_file(bp("/mnt/mmc/clip.avi"), std::string(c.begin(), c.end()));
    ASSERT_EQ(avi_seal_file(bp("/mnt/mmc/clip.avi").c_str()), 0);
    Bytes s = sealed();
    EXPECT_EQ(read_file(bp("/mnt/mmc/clip.avi")), std::string(s.begin(), s.end()));
}

// Known answer: the digest of make_clip(4242, 2, 900) worked out apart from
// this code, step by step as the check is specified (MD5 over the clip with
// the deferred fields as zeros, then the deferred values in their order,
// then the device text "CBBCLIP000004242" folded in).
TEST_F(ClipIntegrityTest, KnownAnswerOfASmallClip)
{
    const uint8_t want[16] = {0x2a, 0xaf, 0x57, 0xa6, 0xbd, 0xec, 0xb9, 0xa2,
                              0xd1, 0x3e, 0x1b, 0xcd, 0xcd, 0xff, 0xa3, 0x23};
    Bytes c = make_clip(4242, 2, 900);
    ASSERT_EQ(c.size(), 4648u);
    Bytes by_hand = c;
    memcpy(&by_hand[AVI_DIGEST_OFFSET], want, sizeof want);
    EXPECT_EQ(check(by_hand), 0) << "the check departs from the specified order";
    ASSERT_EQ(avi_seal_buffer(c.data(), c.size()), 0);
    EXPECT_EQ(memcmp(&c[AVI_DIGEST_OFFSET], want, sizeof want), 0) << "the writer's seal departs from it";
}

TEST_F(ClipIntegrityTest, AnyChangeIsFound)
{
    const Bytes good = sealed();
    const size_t strh = 12 + 12 + 8 + 56 + 8 + 12; // first stream's strh data
    const struct {
        const char *what;
        size_t offset;
    } changes[] = {
        {"video data", good.size() - 32 - 8 - 4 - 100},
        {"stream header", strh + 4},
        {"stream length", strh + 32},
        {"index", good.size() - 3},
        {"stored digest", AVI_DIGEST_OFFSET + 5},
        {"total frames", 48},
        {"second stream", strh + 56 + 16 + 20},
        {"padding block", 88 + 2 * (8 + 84) + 100},
    };
    for (const auto &k : changes) {
        Bytes c = good;
        c[k.offset] ^= 0x01;
        EXPECT_EQ(check(c), -3) << k.what;
    }
}

TEST_F(ClipIntegrityTest, DeferredFieldsStillCount)
{
    AviDigest a, b;
    Bytes c1 = make_clip(1, 1, 100), c2 = make_clip(1, 1, 101);
    ASSERT_EQ(avi_digest_buffer(c1.data(), c1.size(), &a), 0);
    ASSERT_EQ(avi_digest_buffer(c2.data(), c2.size(), &b), 0);
    EXPECT_NE(memcmp(a.computed, b.computed, AVI_DIGEST_SIZE), 0);
    EXPECT_EQ(a.serial, 1u);
    // The serial keys the digest.
    Bytes c3 = make_clip(2, 1, 100);
    ASSERT_EQ(avi_digest_buffer(c3.data(), c3.size(), &b), 0);
    EXPECT_NE(memcmp(a.computed, b.computed, AVI_DIGEST_SIZE), 0);
}

TEST_F(ClipIntegrityTest, ForeignUnclosedAndDamagedClips)
{
    EXPECT_EQ(check(sealed(777)), -2);
    // The serial check comes before the rest is read.
    Bytes foreign = sealed(777);
    foreign.resize(100);
    EXPECT_EQ(check(foreign), -2);

    Bytes open = sealed();
    set32(open, 4, 0);
    EXPECT_EQ(check(open), -4);

    Bytes notriff = sealed();
    memcpy(notriff.data(), "RIFX", 4);
    EXPECT_EQ(check(notriff), -1);
    Bytes cut = sealed();
    cut.resize(60);
    EXPECT_EQ(check(cut), -1);
    cut = sealed();
    cut.resize(cut.size() - 200); // ends inside the movie list
    EXPECT_EQ(check(cut), -1);
    Bytes many = make_clip(4242, 5, 10);
    EXPECT_EQ(avi_seal_buffer(many.data(), many.size()), -1);
    EXPECT_EQ(CheckAviIntegrity("/mnt/mmc/none.avi"), -1);
}
