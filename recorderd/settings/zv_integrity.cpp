/*
 * Walks an AVI clip once from front to back and feeds an MD5 as it goes, then XORs the result with
 * a text built from the clip's serial. Fields that a recorder learns late are hashed as zeros in
 * their place and with their real values after the last file byte. The file position and the MD5
 * state advance together, so the order of the calls in walk() is the digest's definition. The
 * stored and the computed digest are both handed back; comparing them is left to the caller.
 */
#include "zv_integrity.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Seven fixed letters in front of the nine serial digits.
const char kDeviceText[] = "CBBCLIP";

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
struct MdFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

struct Walk {
    FILE *f;
    EVP_MD_CTX *md;

    bool read(void *buf, size_t n) { return fread(buf, 1, n, f) == n; }
    void hash(const void *buf, size_t n) { EVP_DigestUpdate(md, buf, n); }
    bool copy(size_t n) // read and hash n bytes in blocks of at most 1024
    {
        unsigned char block[1024];
        while (n > 0) {
            size_t k = n < sizeof(block) ? n : sizeof(block);
            if (!read(block, k))
                return false;
            hash(block, k);
            n -= k;
        }
        return true;
    }
    // Reads a little-endian word without hashing it, so the caller can test it first or hash
    // something else in its place.
    bool word(uint32_t *v)
    {
        unsigned char b[4];
        if (!read(b, 4))
            return false;
        *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
        return true;
    }
    bool copy_word(uint32_t *v)
    {
        if (!word(v))
            return false;
        hash_word(*v);
        return true;
    }
    bool deferred(uint32_t *v) // read a late-known field, hash zeros in its place
    {
        if (!word(v))
            return false;
        hash_word(0);
        return true;
    }
    void hash_word(uint32_t v)
    {
        unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                              (unsigned char)(v >> 24)};
        hash(b, 4);
    }
};

int walk_streams(Walk &w, uint32_t streams, uint32_t *lengths)
{
    for (uint32_t i = 0; i < streams; ++i) {
        uint32_t list, size;
        // The size counts the bytes after itself. 44 bytes and the 4-byte stream length must fit,
        // and a size below 48 would make size - 48 wrap to a huge count.
        if (!w.copy_word(&list) || !w.copy_word(&size) || size < 48)
            return ZV_AVI_BAD_LAYOUT;
        if (!w.copy(44) || !w.deferred(&lengths[i]) || !w.copy(size - 48))
            return ZV_AVI_BAD_LAYOUT;
    }
    return 0;
}

int walk(Walk &w, const uint32_t *expect_serial, ZvAviDigest *out)
{
    uint32_t riff, riff_size, serial, total, streams, movi_size, idx_size, v;
    uint32_t lengths[ZV_AVI_MAX_STREAMS] = {0};
    if (!w.copy_word(&riff) || memcmp(&riff, "RIFF", 4) != 0)
        return ZV_AVI_BAD_LAYOUT;
    if (!w.word(&riff_size))
        return ZV_AVI_BAD_LAYOUT;
    if (riff_size == 0)
        return ZV_AVI_NOT_CLOSED;
    w.hash_word(0);
    if (!w.copy(32) || !w.word(&serial))
        return ZV_AVI_BAD_LAYOUT;
    // Stored before the comparison, so the caller learns the clip's serial even with
    // ZV_AVI_BAD_SERIAL.
    out->serial = serial;
    if (expect_serial && serial != *expect_serial)
        return ZV_AVI_BAD_SERIAL;
    w.hash_word(serial);
    if (!w.copy_word(&v) || !w.deferred(&total) || !w.copy_word(&v) || !w.copy_word(&streams) || !w.copy(12))
        return ZV_AVI_BAD_LAYOUT;
    if (!w.read(out->stored, ZV_DIGEST_SIZE))
        return ZV_AVI_BAD_LAYOUT;
    // The digest cannot cover itself, so its 16 bytes count as zeros.
    static const unsigned char zeros[ZV_DIGEST_SIZE] = {0};
    w.hash(zeros, sizeof(zeros));
    // The stream count comes from the file and must be checked before walk_streams fills
    // lengths[].
    if (streams > ZV_AVI_MAX_STREAMS || walk_streams(w, streams, lengths) != 0)
        return ZV_AVI_BAD_LAYOUT;
    // The 4 bytes beyond movi_size are the tag of the index chunk, which puts the next word on the
    // index size.
    if (!w.copy(ZV_AVI_PAD_BLOCK) || !w.deferred(&movi_size) || !w.copy((size_t)movi_size + 4) ||
        !w.deferred(&idx_size))
        return ZV_AVI_BAD_LAYOUT;
    unsigned char block[1024];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), w.f)) > 0)
        w.hash(block, n);
    // The late fields follow in a fixed order: stream lengths, total, index size, movi size, RIFF
    // size. Swapping two of them changes the digest of practically every clip.
    for (uint32_t i = 0; i < streams; ++i)
        w.hash_word(lengths[i]);
    w.hash_word(total);
    w.hash_word(idx_size);
    w.hash_word(movi_size);
    w.hash_word(riff_size);
    return 0;
}

} // namespace

int zv_avi_digest(const char *path, const uint32_t *expect_serial, ZvAviDigest *out)
{
    if (!path || !out)
        return ZV_AVI_BAD_LAYOUT;
    memset(out, 0, sizeof(*out));
    std::unique_ptr<FILE, FileCloser> f(fopen(path, "rb"));
    if (!f)
        return ZV_AVI_CANNOT_OPEN;
    std::unique_ptr<EVP_MD_CTX, MdFree> md(EVP_MD_CTX_new());
    if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1)
        return ZV_AVI_BAD_LAYOUT;
    Walk w{f.get(), md.get()};
    int r = walk(w, expect_serial, out);
    if (r != 0)
        return r;
    unsigned int len = 0;
    EVP_DigestFinal_ex(md.get(), out->digest, &len);
    // 7 letters, 9 digits and the terminator fill the 17 bytes. The modulo keeps the number to 9
    // digits: serial 42 gives "CBBCLIP000000042", and 4294967295 ends in 294967295.
    char text[ZV_DIGEST_SIZE + 1];
    snprintf(text, sizeof(text), "%s%09u", kDeviceText, out->serial % 1000000000u);
    for (int i = 0; i < ZV_DIGEST_SIZE; ++i)
        out->digest[i] ^= (uint8_t)text[i];
    return 0;
}
