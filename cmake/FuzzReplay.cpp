// The replay driver every fuzz target shares: runs each corpus file through
// LLVMFuzzerTestOneInput without libFuzzer, then, with --mutations=N, N fixed
// mutations of each, so every build (any compiler, any sanitizer) tries the
// same inputs on every run.
//   <target>_replay [--mutations=N] CORPUS_DIR_OR_FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// Lists a folder's own files, without subfolders or dot files, or the one file named. A path that
// is neither gives an empty list, which main turns into an error.
std::vector<fs::path> inputsIn(const fs::path &path)
{
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        for (const auto &e : fs::directory_iterator(path, ec))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
        // Directory order is unspecified, and the seed runs on from file to file, so unsorted
        // input would get other mutations on another machine.
        std::sort(files.begin(), files.end());
    } else if (fs::is_regular_file(path, ec)) {
        files.push_back(path);
    }
    return files;
}

// One xorshift step, updating the state in place. The state must not start at zero, which would
// stay zero for good; from another value it never gets there.
std::uint32_t next(std::uint32_t &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

void mutate(std::vector<std::uint8_t> &v, std::uint32_t &seed)
{
    const int edits = 1 + int(next(seed) % 8);
    for (int k = 0; k < edits; ++k) {
        // An erase may have taken the last byte, and the modulo below would then divide by zero.
        if (v.empty()) {
            v.push_back(std::uint8_t(next(seed)));
            continue;
        }
        // Below the size, so indexing is valid in each case; the cut in case 2 keeps at + 1 bytes
        // and so at least one.
        const std::size_t at = next(seed) % v.size();
        switch (next(seed) % 5) {
        case 0: v[at] ^= std::uint8_t(1u << (next(seed) % 8)); break;
        case 1: v[at] = std::uint8_t(next(seed)); break;
        case 2: v.resize(at + 1); break;
        case 3: v.insert(v.begin() + long(at), std::uint8_t(next(seed))); break;
        default: v.erase(v.begin() + long(at)); break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    long mutations = 0;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Matches at the start only. The prefix is 12 characters long, and text that isn't a
        // number gives 0, hence no mutations.
        if (a.rfind("--mutations=", 0) == 0) {
            mutations = std::strtol(a.c_str() + 12, nullptr, 10);
            continue;
        }
        const std::vector<fs::path> found = inputsIn(a);
        // A mistyped path must fail the run rather than pass with nothing tried.
        if (found.empty()) {
            std::fprintf(stderr, "no corpus input in %s\n", a.c_str());
            return 2;
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--mutations=N] CORPUS...\n", argc > 0 ? argv[0] : "replay");
        return 2;
    }
    // One fixed seed serves the whole run, so a file's mutations also depend on the files and the
    // count before it.
    std::uint32_t seed = 0x12345678;
    std::size_t runs = 0;
    for (const auto &f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Printed before the call, so after a crash the last name shown is the file at work.
        std::fprintf(stderr, "%s\n", f.c_str());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        for (long m = 0; m < mutations; ++m) {
            // Starts from the original bytes each time, so edits don't pile up from one round to
            // the next.
            std::vector<std::uint8_t> v = input;
            mutate(v, seed);
            LLVMFuzzerTestOneInput(v.data(), v.size());
            ++runs;
        }
    }
    std::printf("%zu inputs from %zu corpus files\n", runs, files.size());
    return 0;
}
