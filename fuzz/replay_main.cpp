// Runs a fuzz target without libFuzzer, as ctest does: a few edge inputs first, then every
// file of each folder (or each file) named on the command line, in name order. A crash or
// a sanitizer report ends the run like a test failure; otherwise the exit code is 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<uint8_t>> EdgeInputs() {
    return {
        {},
        {0x00},
        {0xFF},
        std::vector<uint8_t>(64, 0x00),
        std::vector<uint8_t>(64, 0xFF),
        std::vector<uint8_t>(9000, 0xFF),
        {0x50, 0x4B, 0x03, 0x04},  // a local header signature and nothing more
    };
}

void Replay(const std::vector<uint8_t>& input) {
    // A copy of exactly the input's size, so that a read past its end is seen.
    std::vector<uint8_t> copy(input);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

bool ReplayFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), input.size());
    Replay(input);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Names are taken as absolute paths, whatever a harness does with the working directory.
    std::vector<fs::path> named;
    for (int i = 1; i < argc; ++i) {
        named.push_back(fs::absolute(argv[i]));
    }
    size_t count = 0;
    for (const std::vector<uint8_t>& input : EdgeInputs()) {
        Replay(input);
        ++count;
    }
    bool ok = true;
    for (const fs::path& path : named) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
                if (entry.is_regular_file(error)) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                ok = ReplayFile(file) && ok;
                ++count;
            }
        } else {
            ok = ReplayFile(path) && ok;
            ++count;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", count);
    return ok ? 0 : 1;
}
