// DOS paths to host paths, and host directories with their 8.3 names.
#include "platform/host_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace {

// The listings of the directories used last, one hold on each. A caller's hold on the same
// listing keeps it when the slot's hold is replaced or dropped.
struct DirectoryCache {
    // Found by its path text alone, so one directory spelled two ways takes two slots.
    // ListDirectory fills a slot only after a successful read, which is what keeps the listing
    // from being none.
    struct Slot {
        std::string path;      // the host directory as callers spell it
        ListingHold listing;   // never none
        uint64_t lastUse = 0;  // the clock at the slot's last lookup
    };
    std::vector<Slot> slots;  // at most cacheSlots, in no order
    uint64_t clock = 0;       // counts lookups
};
DirectoryCache directoryCache;

constexpr size_t cacheSlots = 16;

// Expects upper case: a-z is refused, as are the space and the dot, so callers upper-case and
// split at the dot first. Bytes from 80h up pass whatever they stand for.
bool IsDosNameChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) {
        return true;
    }
    // strchr also matches the terminator of its string, so a zero byte would pass without the
    // second test.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A new listing of the directory whose stat is `info`, or none when it cannot be read.
ListingHold ReadDirectory(const std::string& hostDirectory, const struct stat& info) {
    DIR* dir = opendir(DirectoryOrDot(hostDirectory));
    if (dir == nullptr) {
        return {};
    }
    auto listing = std::make_unique<DirectoryListing>();
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        listing->names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // The order matters twice: emplace below keeps the first name for a key, so README wins over
    // readme, and NoteCreatedEntry searches these names with lower_bound.
    std::sort(listing->names.begin(), listing->names.end());
    for (const std::string& name : listing->names) {
        listing->firstByUpper.emplace(UpperAscii(name), name);  // the first one stays
    }
    // These values come from the stat made before the read. A change during the read that moves
    // the directory's times therefore makes the next lookup read again.
    listing->device = info.st_dev;
    listing->inode = info.st_ino;
    listing->modified = info.st_mtim;
    listing->changed = info.st_ctim;
    return ListingHold(std::move(listing));
}

// Drops what a DOS name cannot hold, dots and spaces included: "my file.v2" gives "MYFILEV2". The
// result can be of any length, or empty, and EnsureShortNames cuts it to fit.
std::string AliasBase(std::string_view source) {
    std::string base;
    for (char c : source) {
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (IsDosNameChar(static_cast<unsigned char>(upper))) {
            base.push_back(upper);
        }
    }
    return base;
}

}  // namespace

// Splits without touching the host. "C:\A\\B\" gives the base "/", the components A and B, and
// endsWithSeparator set; "." and ".." stay as ordinary components.
SplitDosPathResult SplitDosPath(std::string_view dosPath) {
    SplitDosPathResult result;
    size_t nul = dosPath.find('\0');
    if (nul != std::string_view::npos) {
        dosPath = dosPath.substr(0, nul);
    }
    // Another drive letter only clears validDrive and the split goes on, so the caller has to test
    // the flag before using the rest.
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        result.validDrive = dosPath[0] == 'C' || dosPath[0] == 'c';
        dosPath.remove_prefix(2);
    }
    if (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/')) {
        result.base = "/";
    }
    size_t start = 0;
    // Runs one step past the last character, so the end of the text closes the last component as a
    // separator would. Empty stretches between separators are skipped.
    for (size_t i = 0; i <= dosPath.size(); ++i) {
        if (i == dosPath.size() || dosPath[i] == '\\' || dosPath[i] == '/') {
            if (i > start) {
                result.components.push_back(dosPath.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    result.endsWithSeparator =
        !dosPath.empty() && (dosPath.back() == '\\' || dosPath.back() == '/');
    return result;
}

bool HasWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// The name must already be upper-cased. "A.B.C" fails because the split is at the first dot and
// the second one lands in the extension, where a dot is not allowed; ".RC" fails for its empty
// name.
bool IsValidDosName(std::string_view upperName) {
    size_t dot = upperName.find('.');
    std::string_view name = upperName.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : upperName.substr(dot + 1);
    if (name.empty() || name.size() > 8 || ext.size() > 3) {
        return false;
    }
    // A trailing dot, as in "README.", is refused here; the length checks above would let it
    // through.
    if (dot != std::string_view::npos && ext.empty()) {
        return false;
    }
    for (char c : name) {
        if (!IsDosNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    for (char c : ext) {
        if (!IsDosNameChar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// An empty directory stands for the current one, and the result then stays relative, without a
// leading slash.
std::string JoinHostPath(const std::string& directory, std::string_view name) {
    if (directory.empty()) {
        return std::string(name);
    }
    if (directory.back() == '/') {
        return directory + std::string(name);
    }
    return directory + "/" + std::string(name);
}

// "a" gives an empty string, "/a" gives "/", and "d/a" gives "d". The root keeps its slash, since
// an empty result would mean the current directory.
std::string HostDirectoryOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? std::string()
           : slash == 0               ? std::string("/")
                                      : hostPath.substr(0, slash);
}

std::string HostNameOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// The pointer may lead into `directory` itself, so it must not outlive that string or a change to
// it.
const char* DirectoryOrDot(const std::string& directory) {
    return directory.empty() ? "." : directory.c_str();
}

// Tries the name as typed, then without regard to ASCII case, then as an alias. When all fail, it
// returns the component as typed with `found` false, so that a caller can still form a path from
// it.
std::string LookupComponent(const std::string& hostDirectory, std::string_view component,
                            bool* found) {
    bool dummy = false;
    bool& exists = found != nullptr ? *found : dummy;
    exists = true;
    if (component == "." || component == "..") {
        return std::string(component);
    }
    struct stat info {};
    std::string exact = JoinHostPath(hostDirectory, component);
    // lstat rather than stat, so that a link leading nowhere still counts as an entry that exists.
    if (lstat(exact.c_str(), &info) == 0) {
        return std::string(component);
    }
    ListingHold listing = ListDirectory(hostDirectory);
    if (listing != nullptr) {
        std::string upper = UpperAscii(component);
        if (const std::string* name = FirstNameWithUpper(*listing, upper)) {
            return *name;
        }
        // Every alias holds a "~"; a component without one can only be a name of its own.
        if (upper.find('~') != std::string::npos) {
            // Aliases are worked out only when a component could be one, as this means going
            // through the whole directory.
            EnsureShortNames(*listing);
            for (size_t i = 0; i < listing->names.size(); ++i) {
                if (listing->shortNames[i] == upper) {
                    return listing->names[i];
                }
            }
        }
    }
    exists = false;
    return std::string(component);
}

// Fails only for a wrong drive or a refused wildcard. A missing folder on the way is no error
// here: the path is built on with the components as typed. On failure, hostPath may be untouched
// or hold only part of the path.
uint16_t ResolveDosPath(std::string_view dosPath, bool refuseWildcards, std::string& hostPath,
                        bool* lastFound) {
    SplitDosPathResult split = SplitDosPath(dosPath);
    if (!split.validDrive) {
        return 3;
    }
    hostPath = split.base;
    // Overwritten for each component, so at the end it speaks of the last one. It stays true when
    // there is none, as for "C:\".
    bool found = true;
    for (std::string_view component : split.components) {
        if (refuseWildcards && HasWildcards(component)) {
            return 3;
        }
        hostPath = JoinHostPath(hostPath, LookupComponent(hostPath, component, &found));
    }
    if (lastFound != nullptr) {
        *lastFound = found;
    }
    // The trailing separator is kept, so the host will accept the path only as a directory.
    if (split.endsWithSeparator && !hostPath.empty() && hostPath.back() != '/') {
        hostPath.push_back('/');
    }
    if (hostPath.empty()) {
        hostPath = ".";
    }
    return 0;
}

// Asks the host for the directory's stat at each call, and reuses a cached listing only while that
// stat agrees with it. The result is none when the path is no directory or cannot be read.
ListingHold ListDirectory(const std::string& hostDirectory) {
    struct stat info {};
    if (stat(DirectoryOrDot(hostDirectory), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return {};
    }
    DirectoryCache& cache = directoryCache;
    ++cache.clock;
    auto slot = std::find_if(
        cache.slots.begin(), cache.slots.end(),
        [&](const DirectoryCache::Slot& candidate) { return candidate.path == hostDirectory; });
    if (slot != cache.slots.end()) {
        slot->lastUse = cache.clock;
        const DirectoryListing& cached = *slot->listing;
        // Device and inode reveal another directory under the same path. The modification time
        // moves when entries come or go, and the change time also moves when someone sets the
        // modification time back.
        if (cached.device == info.st_dev && cached.inode == info.st_ino &&
            SameTime(cached.modified, info.st_mtim) && SameTime(cached.changed, info.st_ctim)) {
            return slot->listing;
        }
    }
    // The slot is left alone until the read has succeeded, so a failure never puts an empty hold
    // in the cache.
    ListingHold listing = ReadDirectory(hostDirectory, info);
    if (listing == nullptr) {
        return {};
    }
    if (slot == cache.slots.end()) {
        if (cache.slots.size() >= cacheSlots) {
            // With all slots in use, the one looked up longest ago gives way.
            slot =
                std::min_element(cache.slots.begin(), cache.slots.end(),
                                 [](const DirectoryCache::Slot& a, const DirectoryCache::Slot& b) {
                                     return a.lastUse < b.lastUse;
                                 });
        } else {
            slot = cache.slots.emplace(cache.slots.end());
        }
        slot->path = hostDirectory;
        slot->lastUse = cache.clock;
    }
    // Only the slot's hold moves to the new listing; callers holding the old one keep it.
    slot->listing = listing;
    return listing;
}

// `upper` must come from UpperAscii, as the keys do. The pointer leads into the listing's map and
// is good only while the caller keeps the listing alive and unchanged.
const std::string* FirstNameWithUpper(const DirectoryListing& listing, const std::string& upper) {
    auto found = listing.firstByUpper.find(upper);
    return found == listing.firstByUpper.end() ? nullptr : &found->second;
}

// Fills shortNames in step with names, index for index. Aliases are numbered in byte order, so a
// new entry can shift the numbers of others, and the whole set is built again after each addition.
void EnsureShortNames(DirectoryListing& listing) {
    if (listing.shortNamesReady) {
        return;
    }
    const size_t count = listing.names.size();
    listing.shortNames.assign(count, std::string());
    std::unordered_set<std::string> taken;
    // Valid names claim themselves first, in byte order; only then are aliases handed out,
    // so an alias never takes a name that an entry has of its own.
    for (size_t i = 0; i < count; ++i) {
        std::string upper = UpperAscii(listing.names[i]);
        // Of names that differ only in case, the first in byte order gets the plain name: beside
        // README, readme becomes README~1.
        if (IsValidDosName(upper) && taken.insert(upper).second) {
            listing.shortNames[i] = std::move(upper);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (!listing.shortNames[i].empty()) {
            continue;
        }
        const std::string& name = listing.names[i];
        size_t lastDot = name.rfind('.');
        std::string base;
        std::string ext;
        // A leading dot starts no extension: ".profile" becomes PROFIL~1.
        if (lastDot == std::string::npos || lastDot == 0) {
            base = AliasBase(name);
        } else {
            base = AliasBase(std::string_view(name).substr(0, lastDot));
            ext = AliasBase(std::string_view(name).substr(lastDot + 1)).substr(0, 3);
        }
        // Counts up until an alias is free. "my.long.name.text" has the base MYLONGNAME and the
        // extension TEX, giving MYLONG~1.TEX; at ~10 the longer tail leaves five characters,
        // MYLON~10.TEX. An empty base gives just ~1.
        for (uint32_t n = 1;; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, tail.size() >= 8 ? 0 : 8 - tail.size()) + tail;
            if (!ext.empty()) {
                alias += "." + ext;
            }
            if (taken.insert(alias).second) {
                listing.shortNames[i] = std::move(alias);
                break;
            }
        }
    }
    listing.shortNamesReady = true;
}

// Brings a cached listing up to date after a create, so that the next lookup need not read the
// directory again. Without a slot for the directory there is nothing to do.
void NoteCreatedEntry(const std::string& hostDirectory, const std::string& name) {
    for (DirectoryCache::Slot& slot : directoryCache.slots) {
        if (slot.path != hostDirectory) {
            continue;
        }
        // A caller that holds the listing keeps it as it was; the cache goes on with a copy.
        // The platform's own lookups hold a listing only within one call, never across a
        // create, so the programs' creates never pay for this copy.
        if (slot.listing->holders > 1) {
            slot.listing = ListingHold(std::make_unique<DirectoryListing>(*slot.listing));
        }
        DirectoryListing& listing = *slot.listing;
        auto place = std::lower_bound(listing.names.begin(), listing.names.end(), name);
        // An entry already listed, such as a file created over an existing one, is not added
        // twice.
        if (place == listing.names.end() || *place != name) {
            listing.names.insert(place, name);
            auto [first, added] = listing.firstByUpper.emplace(UpperAscii(name), name);
            // Keeps the map's rule that the first name in byte order answers: README created
            // beside readme takes over the key.
            if (!added && name < first->second) {
                first->second = name;
            }
            listing.shortNamesReady = false;
        }
        struct stat info {};
        // Without the new times, the next ListDirectory would take the create for a foreign change
        // and read everything again. If stat fails, the old times stay.
        if (stat(DirectoryOrDot(hostDirectory), &info) == 0) {
            listing.modified = info.st_mtim;
            listing.changed = info.st_ctim;
        }
        return;
    }
}

void ForgetDirectoryCache() {
    directoryCache = {};
}

// `writing` matters only for EIO, which DOS reports as a write fault (29) or a read fault (30). An
// errno not listed becomes the general failure, 31.
uint16_t HostErrorToDos(int error, bool writing) {
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return 5;
        case EMFILE:
        case ENFILE:
            return 4;
        case EIO:
            return writing ? 29 : 30;
        default:
            return 31;
    }
}

// For "d/x", 2 (file not found) when d is a directory, and 3 (path not found) when d is missing or
// is something else.
uint16_t MissingPathError(const std::string& hostPath) {
    struct stat info {};
    if (stat(DirectoryOrDot(HostDirectoryOf(hostPath)), &info) == 0 && S_ISDIR(info.st_mode)) {
        return 2;
    }
    return 3;
}

// Packs local time. 2024-03-15 13:45:31 gives the time 13 << 11 | 45 << 5 | 15 and the date 44 <<
// 9 | 3 << 5 | 15; the odd second is lost, as seconds are stored in steps of two.
void PackDosDateTime(time_t when, uint16_t& time, uint16_t& date) {
    tm local{};
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        return;
    }
    // The year has seven bits, so 2107 is the last it can hold. A later time becomes 2107-12-31
    // 23:59:58 instead of wrapping round to an early year.
    if (local.tm_year > 80 + 127) {
        time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                 local.tm_mday);
}
