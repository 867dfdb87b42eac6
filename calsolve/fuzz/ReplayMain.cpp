// Runs corpus files through the fuzz target without libFuzzer, so compilers
// without it still exercise every corpus input as a test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The linkage must match the fuzz target's definition, or the two will not link.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fs = std::filesystem;

// Reads the file whole and in binary mode, so the target gets its bytes unchanged.
static void runFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

int main(int argc, char **argv)
{
    std::size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            // Takes only the regular files directly inside the directory; subdirectories are not
            // entered.
            for (const auto &e : fs::directory_iterator(arg)) {
                if (e.is_regular_file()) {
                    runFile(e.path());
                    ++runs;
                }
            }
        } else {
            runFile(arg);
            ++runs;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    // Replaying nothing returns 1, so a test with an empty corpus directory does not pass.
    return runs > 0 ? 0 : 1;
}
