// Temporary folders for tests.
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Gives each test a folder of its own and helpers that fill and inspect it by names relative to
// it. The constructor makes the folder and the destructor removes it, while ScopedChdir switches
// the working directory and puts it back. Set-up failures such as a folder that cannot be made
// throw, whereas both destructors take error codes, since they must not throw.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zek-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so `pattern` holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Rights are added before the iterator steps on, so a locked folder can be opened when it
        // is entered next. With nofollow, a link's target outside the folder keeps its rights.
        fs::permissions(it->path(), fs::perms::owner_all,
                        fs::perm_options::add | fs::perm_options::nofollow, error);
    }
    fs::remove_all(path_, error);
}

void TempDir::Write(std::string_view name, std::string_view content) const {
    fs::path file = fs::path(path_) / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::Read(std::string_view name) const {
    std::ifstream in(fs::path(path_) / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::Exists(std::string_view name) const {
    std::error_code error;
    // The status of the link itself is asked for, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(fs::path(path_) / name, error));
}

void TempDir::MakeDir(std::string_view name) const {
    fs::create_directories(fs::path(path_) / name);
}

void TempDir::WriteAll(const std::map<std::string, std::string>& files) const {
    for (const auto& [name, content] : files) {
        if (!name.empty() && name.back() == '/') {
            MakeDir(name);
        } else {
            Write(name, content);
        }
    }
}

void TempDir::SetModified(std::string_view name, time_t when) const {
    // The first entry is the access time, the second the modification time.
    timespec times[2] = {{when, 0}, {when, 0}};
    if (utimensat(AT_FDCWD, PathOf(name).c_str(), times, 0) != 0) {
        throw std::runtime_error("utimensat failed on " + PathOf(name));
    }
}

// The old folder is stored before the change. Nested objects must end in reverse order to get back
// to the start.
ScopedChdir::ScopedChdir(const std::string& dir) : previous_(fs::current_path().string()) {
    fs::current_path(dir);
}

ScopedChdir::~ScopedChdir() {
    std::error_code error;
    fs::current_path(previous_, error);
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string DeepFolders(int count) {
    std::string folders;
    for (int i = 0; i < count; ++i) {
        // Each component takes 51 characters with its slash, so a count of 3 gives 153. The
        // letters run out after 26.
        folders += std::string(49, static_cast<char>('a' + i)) + std::to_string(i % 10) + "/";
    }
    return folders;
}
