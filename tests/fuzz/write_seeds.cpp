// Writes a kernel's seed corpus, one file per worked case, after checking
// that each seed decodes to a call the kernel accepts.
#include <cstdio>
#include <fstream>

#include "fuzz_call.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    for (const fuzz::Seed& seed : fuzz::seeds()) {
        const std::vector<std::uint8_t> bytes = fuzz::encode(fuzz::kernel(), seed);
        const std::string error = fuzz::runOne(fuzz::kernel(), &mexFunction, bytes.data(), bytes.size());
        if (!error.empty()) {
            std::fprintf(stderr, "seed %s of %s raised %s\n", seed.name, fuzz::kernel().name, error.c_str());
            return 1;
        }
        std::ofstream(std::string(argv[1]) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}
