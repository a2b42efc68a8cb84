// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Writes a file, making the folders of its name first.
    void Write(std::string_view name, std::string_view content) const;
    std::string Read(std::string_view name) const;  // empty when missing
    bool Exists(std::string_view name) const;
    void MakeDir(std::string_view name) const;
    // Files with their content; a name ending in "/" is a folder.
    void WriteAll(const std::map<std::string, std::string>& files) const;
    // Gives a file a fixed modification time (seconds since 1970), so that archives made of
    // files written at different moments can be compared byte for byte.
    void SetModified(std::string_view name, time_t when) const;

private:
    std::string path_;
};

// The names in a folder, links as names (not followed).
std::set<std::string> NamesIn(const std::string& folder);
// Relative folders of `count` components of 50 characters each ("aaa...a0/bbb...b1/..."), with
// a "/" after each: a path as long as a test needs.
std::string DeepFolders(int count);

// Makes `dir` the working directory for the lifetime of the object.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::string previous_;
};
