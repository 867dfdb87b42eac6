// Runs the fuzz target without libFuzzer: every corpus file as it is, then
// a fixed number of deterministic mutations of each, so the same inputs
// are tried on every run.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

// C linkage and libFuzzer's entry name let this main be linked with a fuzz target unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// A file yields itself, a directory its direct entries except names starting with a dot, and a
// path that cannot be read yields nothing.
std::vector<std::string> inputsIn(const std::string &path)
{
    std::vector<std::string> files;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return files;
    if (!S_ISDIR(st.st_mode))
        return {path};
    if (DIR *d = ::opendir(path.c_str())) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(path + "/" + e->d_name);
        ::closedir(d);
    }
    return files;
}

// A xorshift generator: a nonzero state never becomes zero, so the seed must not be zero.
std::uint32_t next(std::uint32_t &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    int mutations = 1000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--mutations=", 0) == 0)
            mutations = std::stoi(a.substr(12));
        else
            for (const auto &f : inputsIn(a))
                files.push_back(f);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: padsim_fuzz_replay [--mutations=N] CORPUS...\n");
        return 2;
    }
    // The state carries on from file to file, so a file's mutations depend on the files and the
    // mutation count before it.
    std::uint32_t seed = 0x12345678;
    std::size_t runs = 0;
    for (const auto &f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        for (int m = 0; m < mutations; ++m) {
            std::vector<std::uint8_t> v = input;
            const int edits = 1 + int(next(seed) % 8);
            // Edits build on one another. An empty input stays empty, which also avoids a modulo
            // by zero below.
            for (int k = 0; k < edits && !v.empty(); ++k) {
                const std::size_t at = next(seed) % v.size();
                switch (next(seed) % 4) {
                case 0: v[at] ^= std::uint8_t(1u << (next(seed) % 8)); break;
                case 1: v[at] = std::uint8_t(next(seed)); break;
                // Cuts the input after position at but keeps at least one byte: at = 3 leaves
                // four.
                case 2: v.resize(at + 1); break;
                default: v.insert(v.begin() + long(at), std::uint8_t(next(seed))); break;
                }
            }
            LLVMFuzzerTestOneInput(v.data(), v.size());
            ++runs;
        }
    }
    // Three files with 1000 mutations each make 3003 inputs. A failed check aborts the process, so
    // this line is reached only if none failed.
    std::printf("%zu inputs from %zu corpus files\n", runs, files.size());
    return 0;
}
