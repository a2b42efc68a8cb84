// Inside the platform: DOS paths become host paths, and host directories are listed with
// the 8.3 name of every entry. Listings are cached per directory and checked against the
// directory's times, so that a search or a lookup does not read a large directory again.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The 8.3 name of a listed entry: at most 8 + 1 + 3 characters.
struct ShortNameChars {
    std::array<char, 12> chars{};
    uint8_t length = 0;

    std::string_view View() const { return {chars.data(), length}; }
};

// A host directory as it was read, and as the platform's own creates changed it since. A
// listing in a caller's hands never changes under it but for EnsureShortNames filling in the
// 8.3 names: a directory whose times have moved is read into a new listing, and a create noted
// while a caller holds the cached one goes into a copy.
// Names are kept in the order they came (read, then created), packed in one pool, and found
// by an open-addressed table of their upper-cased forms: a lookup and a create cost the same
// in a folder of ten names and of a million, and a name costs its length and some 15 to 25
// bytes (its start, and two to four slots of the table).
// The byte order that the 8.3 names depend on is worked out only when they are asked for.
struct DirectoryListing {
    uint32_t codePageSerial = 0;  // the code page whose forms and 8.3 names it holds
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};  // the directory's times when it was read, or after a noted create
    timespec changed{};
    std::string namePool;                 // the host names without "." and "..", one after another
    std::vector<uint32_t> nameStarts{0};  // name i is namePool[nameStarts[i], nameStarts[i + 1])
    // For each upper-cased form, 1 + the index of the first name in byte order that has it;
    // 0 in a free slot. A power of 2 in size, at most half full.
    std::vector<uint32_t> upperSlots;
    std::vector<uint8_t> upperTags;  // for each slot: 0 when free, else a byte of its form's hash
    size_t upperForms = 0;           // the slots in use
    // Once shortNamesReady: the 8.3 name of name i, and every index in byte order of the names.
    std::vector<ShortNameChars> shortNames;
    std::vector<uint32_t> inByteOrder;
    bool shortNamesReady = false;
    uint32_t holders = 0;  // the ListingHolds on it; the last one deletes it

    size_t Count() const { return nameStarts.size() - 1; }
    std::string_view Name(size_t i) const {
        return std::string_view(namePool).substr(nameStarts[i], nameStarts[i + 1] - nameStarts[i]);
    }
    std::string_view ShortName(size_t i) const { return shortNames[i].View(); }  // once ready
};

// A counted hold on a listing, which lives as long as any hold on it. The cache keeps one
// hold for each directory it remembers; dropping or replacing that hold leaves the others'
// listing as it is. A count of its own rather than std::shared_ptr: UndefinedBehaviorSanitizer
// checks the type of every call on a shared_ptr's control block, a polymorphic object, by
// reading its memory through a pipe, and reports a false error in a process that has used up
// its file descriptors, where the creates must fail with DOS's error 4 instead.
class ListingHold {
public:
    ListingHold() = default;
    // The first hold on a new listing.
    explicit ListingHold(std::unique_ptr<DirectoryListing> listing) : listing_(listing.release()) {
        listing_->holders = 1;
    }
    ListingHold(const ListingHold& other) : listing_(other.listing_) {
        if (listing_ != nullptr) {
            ++listing_->holders;
        }
    }
    ListingHold(ListingHold&& other) noexcept : listing_(std::exchange(other.listing_, nullptr)) {}
    ListingHold& operator=(ListingHold other) noexcept {
        std::swap(listing_, other.listing_);
        return *this;
    }
    ~ListingHold() {
        if (listing_ != nullptr && --listing_->holders == 0) {
            delete listing_;
        }
    }

    DirectoryListing* operator->() const { return listing_; }
    DirectoryListing& operator*() const { return *listing_; }
    DirectoryListing* Get() const { return listing_; }
    bool operator==(const ListingHold& other) const { return listing_ == other.listing_; }
    bool operator==(std::nullptr_t) const { return listing_ == nullptr; }

private:
    DirectoryListing* listing_ = nullptr;
};

// The first host name in byte order whose upper-cased form (UpperFormOf) is `upper`, if there
// is one.
std::optional<std::string_view> FirstNameWithUpper(const DirectoryListing& listing,
                                                   std::string_view upper);
// Adds a name that the listing does not hold yet; the 8.3 names are worked out again when next
// asked for.
void AddListedName(DirectoryListing& listing, std::string_view name);
// The index of the name, once the 8.3 names are ready; none when it is not listed.
std::optional<size_t> IndexOfName(const DirectoryListing& listing, std::string_view name);

struct SplitDosPathResult {
    bool validDrive = true;                    // no drive, or C:
    std::string base;                          // "/" for an absolute path, else "" (the cwd)
    std::vector<std::string_view> components;  // between "\" and "/", empty ones dropped
    bool endsWithSeparator = false;
};

SplitDosPathResult SplitDosPath(std::string_view dosPath);
bool HasWildcards(std::string_view text);
std::string UpperAscii(std::string_view text);
// The form that a host name shares with its case variants, in DOS's bytes: the name in the
// code page, with a-z and the code page's lower-case letters upper-cased. False for a name
// that the code page cannot spell (not UTF-8, or a character it lacks): only its alias names
// it. Under raw, the name with a-z upper-cased.
bool UpperFormOf(std::string_view hostName, std::string& form);
bool IsValidDosName(std::string_view upperName);

std::string JoinHostPath(const std::string& directory, std::string_view name);
const char* DirectoryOrDot(const std::string& directory);
// A host path split at its last "/": the folder ("" for a bare name, "/" for the root) and
// the name in it.
std::string HostDirectoryOf(const std::string& hostPath);
std::string HostNameOf(const std::string& hostPath);
// The host name that a DOS component names in a host directory: the exact name, else the
// first name equal but for the case of a-z, else the entry whose 8.3 name it is, else the
// component as spelled.
// `found` (when given) tells whether the directory has such an entry at all.
std::string LookupComponent(const std::string& hostDirectory, std::string_view component,
                            bool* found = nullptr);
// The host path of a DOS path: 0, or 3 for another drive or a wildcard (when refused).
uint16_t ResolveDosPath(std::string_view dosPath, bool refuseWildcards, std::string& hostPath,
                        bool* lastFound = nullptr);

// A hold on the listing of a host directory, or none when the path is not a readable
// directory. The last 16 directories listed are kept, each for as long as its device, inode
// and times are those it was read with. The listing stays valid for as long as the caller
// holds it, whatever later calls do to the cache.
ListingHold ListDirectory(const std::string& hostDirectory);
// The same, with what stat said of the directory a moment ago.
ListingHold ListDirectory(const std::string& hostDirectory, const struct stat& info);
// The cached listing of the directory, when those times are still its own; none otherwise,
// and nothing is read.
ListingHold CachedListing(const std::string& hostDirectory, const struct stat& info);
// Fills in listing.shortNames and inByteOrder, once for a listing's names: O(N log N).
void EnsureShortNames(DirectoryListing& listing);
// The platform itself made `name` in `hostDirectory`: the cached listing learns it and takes
// the directory's new times, so that it stays valid without a reading of the directory.
void NoteCreatedEntry(const std::string& hostDirectory, const std::string& name);
// The platform itself changed `hostDirectory`, whose stat was `before`: when the cached listing
// was read at those times, it learns `added` (unless empty) and takes the directory's new
// times; otherwise it is read again when next asked for.
void NoteOwnChange(const std::string& hostDirectory, const struct stat& before,
                   std::string_view added);
void ForgetDirectoryCache();  // listings still held by callers stay valid
// A host path (its components between "\\", a drive C: first perhaps) in DOS's bytes, as DOS
// would have been given it: each component in the code page, and one with a character the code
// page lacks (or that is no UTF-8) as the 8.3 name of the entry it names. False when such a
// component names no entry.
bool HostPathToDos(std::string_view hostPath, std::string& dosPath);
