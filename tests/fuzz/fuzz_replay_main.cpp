// Runs a fuzz target without libFuzzer, as an ordinary test: every input of
// its saved corpus, then a fixed number of mutations of them drawn from a
// fixed seed, so each run is the same and a failure can be replayed. A crash
// or a sanitizer report fails the test; the input is written out first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> read_corpus(const std::string &dir)
{
    std::vector<Bytes> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::ifstream f(dir + "/" + n, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return out;
}

struct Rng {
    uint64_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)s;
    }
    size_t below(size_t n) { return n ? next() % n : 0; }
};

// Flipped bits, edge values written over words, bytes cut off or added.
Bytes mutate(Bytes b, Rng &rng)
{
    static const uint32_t edges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    int steps = 1 + (int)rng.below(4);
    for (int i = 0; i < steps; ++i) {
        switch (rng.below(5)) {
        case 0:
            if (!b.empty())
                b[rng.below(b.size())] ^= (uint8_t)(1u << rng.below(8));
            break;
        case 1:
            if (b.size() >= 4) {
                uint32_t v = edges[rng.below(sizeof edges / sizeof edges[0])];
                size_t at = rng.below(b.size() - 3) & ~(size_t)3;
                for (int k = 0; k < 4; ++k)
                    b[at + k] = (uint8_t)(v >> (8 * k));
            }
            break;
        case 2:
            b.resize(rng.below(b.size() + 1));
            break;
        case 3:
            for (size_t n = 1 + rng.below(64); n > 0; --n)
                b.push_back((uint8_t)rng.next());
            break;
        default:
            if (!b.empty())
                b[rng.below(b.size())] = (uint8_t)rng.next();
            break;
        }
    }
    return b;
}

void save_failing(const Bytes &b)
{
    std::ofstream f("fuzz-input-under-test", std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

void run(const Bytes &b)
{
    save_failing(b);
    LLVMFuzzerTestOneInput(b.data(), b.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s CORPUS_DIR MUTATIONS\n", argv[0]);
        return 2;
    }
    std::vector<Bytes> corpus = read_corpus(argv[1]);
    if (corpus.empty()) {
        fprintf(stderr, "no corpus in %s\n", argv[1]);
        return 1;
    }
    long mutations = atol(argv[2]);
    if (LLVMFuzzerInitialize(&argc, &argv) != 0)
        return 1;
    for (const Bytes &b : corpus)
        run(b);
    Rng rng{0x9E3779B97F4A7C15ull};
    for (long i = 0; i < mutations; ++i)
        run(mutate(corpus[rng.below(corpus.size())], rng));
    remove("fuzz-input-under-test");
    printf("%zu corpus inputs and %ld mutations ran\n", corpus.size(), mutations);
    return 0;
}
