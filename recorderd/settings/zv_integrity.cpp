#include "zv_integrity.h"

#include "platform/board_path.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

std::atomic<uint32_t> g_dev_serial{0};

namespace {

// Seven letters in front of the serial; every clip writer uses the same.
const char kDeviceText[] = "CBBCLIP";
const size_t kPadBlock = 1328;

// Sequential bytes of a clip, from a file or from memory.
struct ClipSource {
    FILE *file = nullptr;
    const unsigned char *mem = nullptr;
    size_t len = 0, pos = 0;

    size_t read(void *dst, size_t n)
    {
        if (file)
            return fread(dst, 1, n, file);
        size_t k = len - pos < n ? len - pos : n;
        memcpy(dst, mem + pos, k);
        pos += k;
        return k;
    }
};

struct MdFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

class ClipHasher {
public:
    ClipHasher(ClipSource &src) : src_(src), md_(EVP_MD_CTX_new())
    {
        ok_ = md_ && EVP_DigestInit_ex(md_.get(), EVP_md5(), nullptr) == 1;
    }
    bool ok() const { return ok_; }
    void hash(const void *p, size_t n) { ok_ = ok_ && EVP_DigestUpdate(md_.get(), p, n) == 1; }
    void hash_zeros(size_t n)
    {
        static const unsigned char zeros[AVI_DIGEST_SIZE] = {0};
        hash(zeros, n);
    }
    // Reads exactly n bytes (a short read is a layout error).
    bool read(void *dst, size_t n) { return src_.read(dst, n) == n; }
    bool read_hashed(void *dst, size_t n) { return read(dst, n) && (hash(dst, n), ok_); }
    bool read_word(uint32_t *w)
    {
        unsigned char b[4];
        if (!read(b, 4))
            return false;
        memcpy(w, b, 4);
        return true;
    }
    // Copies n bytes into the digest in blocks of at most 1024.
    bool pass(uint64_t n)
    {
        unsigned char buf[1024];
        while (n > 0) {
            size_t k = n < sizeof(buf) ? (size_t)n : sizeof(buf);
            if (!read_hashed(buf, k))
                return false;
            n -= k;
        }
        return ok_;
    }
    // Hashes the rest of the clip, the last short block included.
    void pass_rest()
    {
        unsigned char buf[1024];
        size_t k;
        do {
            k = src_.read(buf, sizeof(buf));
            hash(buf, k);
        } while (k == sizeof(buf));
    }
    bool finish(unsigned char out[AVI_DIGEST_SIZE])
    {
        unsigned int n = 0;
        return ok_ && EVP_DigestFinal_ex(md_.get(), out, &n) == 1 && n == AVI_DIGEST_SIZE;
    }

private:
    ClipSource &src_;
    std::unique_ptr<EVP_MD_CTX, MdFree> md_;
    bool ok_ = false;
};

// Values only known when the recording ends: hashed as zeros where they
// stand, their real values at the end.
struct Deferred {
    uint32_t riff_size = 0, total_frames = 0, movi_size = 0, idx1_size = 0;
    uint32_t length[AVI_MAX_STREAMS] = {0};
    uint32_t streams = 0;
};

int read_main_header(ClipHasher &h, Deferred &d, AviDigest *out, const uint32_t *expect_serial)
{
    unsigned char b[32];
    if (!h.read_hashed(b, 4) || memcmp(b, "RIFF", 4) != 0 || !h.read_word(&d.riff_size))
        return -1;
    if (d.riff_size == 0)
        return -4;
    h.hash_zeros(4);
    if (!h.read_hashed(b, 32) || !h.read_word(&out->serial))
        return -1;
    if (expect_serial && out->serial != *expect_serial) {
        printf("Serial Number Error Set = %d, File = %d\n", (int)*expect_serial, (int)out->serial);
        return -2;
    }
    h.hash(&out->serial, 4);
    if (!h.read_hashed(b, 4) || !h.read_word(&d.total_frames))
        return -1;
    h.hash_zeros(4);
    if (!h.read_hashed(b, 4) || !h.read_word(&d.streams))
        return -1;
    h.hash(&d.streams, 4);
    if (!h.read_hashed(b, 12) || !h.read(out->stored, AVI_DIGEST_SIZE))
        return -1;
    h.hash_zeros(AVI_DIGEST_SIZE);
    return 0;
}

int read_streams(ClipHasher &h, Deferred &d)
{
    // The table of deferred lengths holds four streams.
    if (d.streams > AVI_MAX_STREAMS)
        return -1;
    for (uint32_t i = 0; i < d.streams; ++i) {
        unsigned char b[44];
        uint32_t size = 0;
        if (!h.read_hashed(b, 4) || !h.read_word(&size) || size < 48)
            return -1;
        h.hash(&size, 4);
        if (!h.read_hashed(b, 44) || !h.read_word(&d.length[i]))
            return -1;
        h.hash_zeros(4);
        if (!h.pass((uint64_t)size - 48))
            return -1;
    }
    return 0;
}

int read_movie_and_index(ClipHasher &h, Deferred &d)
{
    if (!h.pass(kPadBlock) || !h.read_word(&d.movi_size))
        return -1;
    h.hash_zeros(4);
    if (!h.pass((uint64_t)d.movi_size + 4) || !h.read_word(&d.idx1_size))
        return -1;
    h.hash_zeros(4);
    h.pass_rest();
    return 0;
}

void key_with_serial(unsigned char digest[AVI_DIGEST_SIZE], uint32_t serial)
{
    char text[AVI_DIGEST_SIZE + 1];
    snprintf(text, sizeof(text), "%.7s%09u", kDeviceText, serial);
    for (int i = 0; i < AVI_DIGEST_SIZE; ++i)
        digest[i] ^= (unsigned char)text[i];
}

int digest_source(ClipSource &src, AviDigest *out, const uint32_t *expect_serial)
{
    ClipHasher h(src);
    Deferred d;
    if (!h.ok())
        return -1;
    int rc = read_main_header(h, d, out, expect_serial);
    if (rc == 0)
        rc = read_streams(h, d);
    if (rc == 0)
        rc = read_movie_and_index(h, d);
    if (rc != 0)
        return rc;
    h.hash(d.length, 4 * d.streams);
    h.hash(&d.total_frames, 4);
    h.hash(&d.idx1_size, 4);
    h.hash(&d.movi_size, 4);
    h.hash(&d.riff_size, 4);
    if (!h.finish(out->computed))
        return -1;
    key_with_serial(out->computed, out->serial);
    return 0;
}

int digest_file(const char *host_path, AviDigest *out, const uint32_t *expect_serial)
{
    FILE *f = fopen(host_path, "rb");
    if (!f)
        return -1;
    ClipSource src;
    src.file = f;
    int rc = digest_source(src, out, expect_serial);
    fclose(f);
    return rc;
}

} // namespace

static_assert(AVI_DIGEST_OFFSET + AVI_DIGEST_SIZE == 88, "dwReserved ends the 56-byte avih");

int avi_digest_file(const char *host_path, AviDigest *out)
{
    return host_path && out ? digest_file(host_path, out, nullptr) : -1;
}

int avi_digest_buffer(const void *clip, size_t len, AviDigest *out)
{
    if (!clip || !out)
        return -1;
    ClipSource src;
    src.mem = static_cast<const unsigned char *>(clip);
    src.len = len;
    return digest_source(src, out, nullptr);
}

int avi_seal_buffer(void *clip, size_t len)
{
    AviDigest d;
    int rc = avi_digest_buffer(clip, len, &d);
    if (rc == 0)
        memcpy(static_cast<unsigned char *>(clip) + AVI_DIGEST_OFFSET, d.computed, AVI_DIGEST_SIZE);
    return rc;
}

int avi_seal_file(const char *host_path)
{
    AviDigest d;
    int rc = avi_digest_file(host_path, &d);
    if (rc != 0)
        return rc;
    FILE *f = fopen(host_path, "r+b");
    if (!f)
        return -1;
    bool ok = fseek(f, AVI_DIGEST_OFFSET, SEEK_SET) == 0 && fwrite(d.computed, 1, AVI_DIGEST_SIZE, f) == AVI_DIGEST_SIZE &&
              fflush(f) == 0 && fsync(fileno(f)) == 0;
    return fclose(f) == 0 && ok ? 0 : -1;
}

int CheckAviIntegrity(const char *path)
{
    std::string host = path ? board_path(path) : std::string();
    if (!path || access(host.c_str(), R_OK) != 0) {
        printf("file Not found !!\n");
        return -1;
    }
    uint32_t serial = g_dev_serial.load();
    AviDigest d;
    int rc = digest_file(host.c_str(), &d, &serial);
    if (rc != 0)
        return rc;
    if (memcmp(d.computed, d.stored, AVI_DIGEST_SIZE) != 0) {
        printf("______________File Integrity is NG!!\n");
        return -3;
    }
    printf("______________File Integrity is OK!!\n");
    return 0;
}
