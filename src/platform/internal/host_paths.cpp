// DOS paths to host paths, and host directories with their 8.3 names.
#include "platform/internal/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "platform/code_page.h"
#include "platform/dos_error.h"

namespace {

// A cached directory held open (O_PATH): after the platform's own create in it, its times
// are asked of the descriptor, which costs the host half of a lookup of its path.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int descriptor) : descriptor_(descriptor) {}
    HeldFolder(HeldFolder&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    HeldFolder& operator=(HeldFolder&& other) noexcept {
        if (this != &other) {
            Close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { Close(); }

    int Get() const { return descriptor_; }

private:
    void Close() {
        if (descriptor_ >= 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
    }
    int descriptor_ = -1;
};

// The listings of the directories used last, one hold on each. A caller's hold on the same
// listing keeps it when the slot's hold is replaced or dropped.
struct DirectoryCache {
    struct Slot {
        std::string path;      // the host directory as callers spell it
        ListingHold listing;   // never none
        uint64_t lastUse = 0;  // the clock at the slot's last lookup
        HeldFolder folder;     // the directory that was read, when it could be held; else -1
    };
    std::vector<Slot> slots;  // at most cacheSlots, in no order
    uint64_t clock = 0;       // counts lookups
};
DirectoryCache directoryCache;

constexpr size_t cacheSlots = 16;

bool IsDosNameChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) {
        return true;
    }
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// FNV-1a over the name with a-z upper-cased, so that the case variants of a name meet.
uint64_t UpperHash(std::string_view name) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (char c : name) {
        hash = (hash ^ static_cast<uint8_t>(UpperChar(c))) * 0x100000001B3u;
    }
    return hash;
}

bool SameUpper(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (UpperChar(name[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

bool SameUpperForm(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether a host name is compared through the code page: one with a byte of 80h or above,
// on a code page. Any other name is its own DOS spelling, a-z aside.
bool NeedsCodePage(std::string_view name) {
    if (codePage.raw) {
        return false;
    }
    for (char c : name) {
        if (static_cast<uint8_t>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

// The next byte of a host name's upper-cased form (UpperFormOf), from the character at `at`,
// which moves past it; false for a name that the code page cannot spell there.
bool NextUpperByte(std::string_view name, size_t& at, char& byte) {
    if (!NextDosByte(name, at, byte)) {
        return false;
    }
    byte = UpperDosChar(byte);
    return true;
}

// Whether the host name's upper-cased form is `upper`, which holds a byte of 80h or above,
// character by character: most names differ early, and none is converted whole. (Where
// `upper` is ASCII, SameUpper decides: a name with a character beyond ASCII has a form with a
// byte of 80h or above, or none.)
bool HasUpperFormThroughCodePage(std::string_view name, std::string_view upper) {
    size_t matched = 0;
    for (size_t at = 0; at < name.size(); ++matched) {
        char byte = 0;
        if (matched == upper.size() || !NextUpperByte(name, at, byte) || byte != upper[matched]) {
            return false;
        }
    }
    return matched == upper.size();
}

// Whether two host names that the code page can spell have one upper-cased form.
bool SameUpperFormThroughCodePage(std::string_view a, std::string_view b) {
    size_t atA = 0;
    size_t atB = 0;
    while (atA < a.size() && atB < b.size()) {
        char byteA = 0;
        char byteB = 0;
        if (!NextUpperByte(a, atA, byteA) || !NextUpperByte(b, atB, byteB) || byteA != byteB) {
            return false;
        }
    }
    return atA == a.size() && atB == b.size();
}

// The hash of a host name's upper-cased form, as UpperHash of that form; false for a name
// that the code page cannot spell.
bool UpperFormHash(std::string_view name, uint64_t& hash) {
    hash = 0xCBF29CE484222325u;
    for (size_t at = 0; at < name.size();) {
        char byte = 0;
        if (!NextUpperByte(name, at, byte)) {
            return false;
        }
        hash = (hash ^ static_cast<uint8_t>(byte)) * 0x100000001B3u;
    }
    return true;
}

// The byte of a form's hash that its slot keeps beside the name's index, never 0 (a free
// slot): a probe reads the name in the pool, far from the table, only when the bytes agree.
uint8_t UpperTag(uint64_t hash) {
    auto tag = static_cast<uint8_t>(hash >> 56);
    return tag == 0 ? uint8_t{1} : tag;
}

// Places name `index` in the table of upper-cased forms, which has room for it. A name that
// the code page cannot spell has no such form and is not placed: only its alias names it.
// Names of plain ASCII, the common case, are hashed and compared byte by byte; the others
// character by character, never converted whole.
void PlaceUpperForm(DirectoryListing& listing, uint32_t index) {
    std::string_view name = listing.Name(index);
    size_t mask = listing.upperSlots.size() - 1;
    uint64_t hash = UpperHash(name);
    bool throughCodePage = NeedsCodePage(name);
    if (throughCodePage && !UpperFormHash(name, hash)) {
        return;
    }
    uint8_t tag = UpperTag(hash);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        uint8_t& slotTag = listing.upperTags[slot];
        uint32_t& held = listing.upperSlots[slot];
        if (slotTag == 0) {
            slotTag = tag;
            held = index + 1;
            ++listing.upperForms;
            return;
        }
        if (slotTag != tag) {
            continue;
        }
        std::string_view other = listing.Name(held - 1);
        // An ASCII name and one beyond ASCII never share a form, whichever way compared.
        if (throughCodePage ? SameUpperFormThroughCodePage(name, other)
                            : SameUpperForm(name, other)) {
            if (name < other) {
                held = index + 1;
            }
            return;
        }
    }
}

// Twice the slots, the names placed again in the order they came: the pool is read from
// start to end, and each form still ends with the first of its names in byte order.
void GrowUpperSlots(DirectoryListing& listing, uint32_t placedNames) {
    size_t size = listing.upperSlots.empty() ? 16 : listing.upperSlots.size() * 2;
    listing.upperSlots.assign(size, 0);
    listing.upperTags.assign(size, 0);
    listing.upperForms = 0;
    for (uint32_t index = 0; index < placedNames; ++index) {
        PlaceUpperForm(listing, index);
    }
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
        AddListedName(*listing, entry->d_name);
    }
    closedir(dir);
    listing->codePageSerial = codePage.serial;
    listing->device = info.st_dev;
    listing->inode = info.st_ino;
    listing->modified = info.st_mtim;
    listing->changed = info.st_ctim;
    return ListingHold(std::move(listing));
}

// The characters of `source` that a DOS name can hold, upper-cased. On a code page, the
// source is UTF-8: a character the code page lacks, and a byte that is no UTF-8, is left out
// like any other character that a DOS name cannot hold.
std::string AliasBase(std::string_view source) {
    std::string base;
    for (size_t at = 0; at < source.size();) {
        char c = 0;
        if (!NextDosByte(source, at, c)) {
            ++at;  // each continuation byte that follows is left out on its own
            continue;
        }
        char upper = UpperDosChar(c);
        if (IsDosNameChar(static_cast<unsigned char>(upper))) {
            base.push_back(upper);
        }
    }
    return base;
}

}  // namespace

SplitDosPathResult SplitDosPath(std::string_view dosPath) {
    SplitDosPathResult result;
    size_t nul = dosPath.find('\0');
    if (nul != std::string_view::npos) {
        dosPath = dosPath.substr(0, nul);
    }
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        result.validDrive = dosPath[0] == 'C' || dosPath[0] == 'c';
        dosPath.remove_prefix(2);
    }
    if (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/')) {
        result.base = "/";
    }
    size_t start = 0;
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

bool UpperFormOf(std::string_view hostName, std::string& form) {
    if (!NeedsCodePage(hostName)) {
        form = UpperAscii(hostName);
        return true;
    }
    if (!Utf8ToCodePage(hostName, form)) {
        return false;
    }
    form = UpperDosText(form);
    return true;
}

bool IsValidDosName(std::string_view upperName) {
    size_t dot = upperName.find('.');
    std::string_view name = upperName.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : upperName.substr(dot + 1);
    if (name.empty() || name.size() > 8 || ext.size() > 3) {
        return false;
    }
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

std::string JoinHostPath(const std::string& directory, std::string_view name) {
    if (directory.empty()) {
        return std::string(name);
    }
    if (directory.back() == '/') {
        return directory + std::string(name);
    }
    return directory + "/" + std::string(name);
}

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

const char* DirectoryOrDot(const std::string& directory) {
    return directory.empty() ? "." : directory.c_str();
}

namespace {

// LookupComponent with what stat said of hostDirectory when the caller has it at hand.
std::string LookupComponentIn(const std::string& hostDirectory, std::string_view component,
                              bool* found, const struct stat* directoryInfo) {
    bool dummy = false;
    bool& exists = found != nullptr ? *found : dummy;
    exists = true;
    if (component == "." || component == "..") {
        return std::string(component);
    }
    // The host spells the component's characters in UTF-8.
    std::string spelled = CodePageToUtf8(component);
    std::string upper = UpperDosText(component);
    // A listing known true answers at once for a name that has no form in it, the common case
    // of a file about to be made; any other lookup asks for the name as spelled first, so that
    // it is found without reading the directory.
    ListingHold listing;
    if (directoryInfo != nullptr) {
        listing = CachedListing(hostDirectory, *directoryInfo);
    }
    std::optional<std::string_view> form;
    if (listing != nullptr) {
        form = FirstNameWithUpper(*listing, upper);
        if (!form && upper.find('~') == std::string::npos) {
            exists = false;
            return spelled;
        }
    }
    struct stat info {};
    if ((!form || *form != spelled) &&
        lstat(JoinHostPath(hostDirectory, spelled).c_str(), &info) == 0) {
        return spelled;
    }
    if (listing == nullptr) {
        listing = directoryInfo != nullptr ? ListDirectory(hostDirectory, *directoryInfo)
                                           : ListDirectory(hostDirectory);
        if (listing != nullptr) {
            form = FirstNameWithUpper(*listing, upper);
        }
    }
    if (listing != nullptr) {
        if (form) {
            return std::string(*form);
        }
        // Every alias holds a "~"; a component without one can only be a name of its own.
        if (upper.find('~') != std::string::npos) {
            EnsureShortNames(*listing);
            for (size_t i = 0; i < listing->Count(); ++i) {
                if (listing->ShortName(i) == upper) {
                    return std::string(listing->Name(i));
                }
            }
        }
    }
    exists = false;
    return spelled;
}

}  // namespace

std::string LookupComponent(const std::string& hostDirectory, std::string_view component,
                            bool* found) {
    return LookupComponentIn(hostDirectory, component, found, nullptr);
}

uint16_t ResolveDosPath(std::string_view dosPath, bool refuseWildcards, std::string& hostPath,
                        bool* lastFound) {
    SplitDosPathResult split = SplitDosPath(dosPath);
    if (!split.validDrive) {
        return dosPathNotFound;
    }
    if (refuseWildcards && std::any_of(split.components.begin(), split.components.end(),
                                       [](std::string_view c) { return HasWildcards(c); })) {
        return dosPathNotFound;
    }
    hostPath = split.base;
    bool found = true;
    size_t looked = 0;  // the components resolved so far
    // The folders on the way as they are spelled: when they lead to a folder, each of them
    // is found as spelled, which is what looking them up one by one would give, and that one
    // stat also keeps the folder's listing true for the last component.
    struct stat folderInfo {};
    bool folderKnown = false;
    if (split.components.size() >= 2) {
        std::string spelled = split.base;
        for (size_t i = 0; i + 1 < split.components.size(); ++i) {
            spelled = JoinHostPath(spelled, CodePageToUtf8(split.components[i]));
        }
        if (stat(DirectoryOrDot(spelled), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) {
            hostPath = std::move(spelled);
            looked = split.components.size() - 1;
            folderKnown = true;
        }
    }
    for (; looked < split.components.size(); ++looked) {
        hostPath =
            JoinHostPath(hostPath, LookupComponentIn(hostPath, split.components[looked], &found,
                                                     folderKnown ? &folderInfo : nullptr));
    }
    if (lastFound != nullptr) {
        *lastFound = found;
    }
    if (split.endsWithSeparator && !hostPath.empty() && hostPath.back() != '/') {
        hostPath.push_back('/');
    }
    if (hostPath.empty()) {
        hostPath = ".";
    }
    return 0;
}

ListingHold ListDirectory(const std::string& hostDirectory) {
    struct stat info {};
    if (stat(DirectoryOrDot(hostDirectory), &info) != 0) {
        return {};
    }
    return ListDirectory(hostDirectory, info);
}

namespace {

// The cache's slot for a directory, its use counted; cache.slots.end() when it has none.
std::vector<DirectoryCache::Slot>::iterator SlotOfDirectory(const std::string& hostDirectory) {
    DirectoryCache& cache = directoryCache;
    ++cache.clock;
    auto slot = std::find_if(
        cache.slots.begin(), cache.slots.end(),
        [&](const DirectoryCache::Slot& candidate) { return candidate.path == hostDirectory; });
    if (slot != cache.slots.end()) {
        slot->lastUse = cache.clock;
    }
    return slot;
}

bool StillTrue(const DirectoryListing& cached, const struct stat& info) {
    return cached.codePageSerial == codePage.serial && cached.device == info.st_dev &&
           cached.inode == info.st_ino && SameTime(cached.modified, info.st_mtim) &&
           SameTime(cached.changed, info.st_ctim);
}

}  // namespace

ListingHold CachedListing(const std::string& hostDirectory, const struct stat& info) {
    auto slot = SlotOfDirectory(hostDirectory);
    if (slot == directoryCache.slots.end() || !S_ISDIR(info.st_mode) ||
        !StillTrue(*slot->listing, info)) {
        return {};
    }
    return slot->listing;
}

ListingHold ListDirectory(const std::string& hostDirectory, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) {
        return {};
    }
    DirectoryCache& cache = directoryCache;
    auto slot = SlotOfDirectory(hostDirectory);
    if (slot != cache.slots.end() && StillTrue(*slot->listing, info)) {
        return slot->listing;
    }
    ListingHold listing = ReadDirectory(hostDirectory, info);
    if (listing == nullptr) {
        return {};
    }
    if (slot == cache.slots.end()) {
        if (cache.slots.size() >= cacheSlots) {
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
    slot->listing = listing;
    slot->folder =
        HeldFolder(open(DirectoryOrDot(hostDirectory), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat held {};
    if (slot->folder.Get() >= 0 &&
        (fstat(slot->folder.Get(), &held) != 0 || held.st_dev != listing->device ||
         held.st_ino != listing->inode)) {
        slot->folder = HeldFolder();  // another directory came under the path meanwhile
    }
    return listing;
}

std::optional<std::string_view> FirstNameWithUpper(const DirectoryListing& listing,
                                                   std::string_view upper) {
    if (listing.upperSlots.empty()) {
        return std::nullopt;
    }
    size_t mask = listing.upperSlots.size() - 1;
    bool throughCodePage = NeedsCodePage(upper);
    uint64_t hash = UpperHash(upper);
    uint8_t tag = UpperTag(hash);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        uint8_t slotTag = listing.upperTags[slot];
        if (slotTag == 0) {
            return std::nullopt;
        }
        if (slotTag != tag) {
            continue;
        }
        uint32_t held = listing.upperSlots[slot];
        std::string_view name = listing.Name(held - 1);
        if (throughCodePage ? HasUpperFormThroughCodePage(name, upper) : SameUpper(name, upper)) {
            return listing.Name(held - 1);
        }
    }
}

void AddListedName(DirectoryListing& listing, std::string_view name) {
    auto index = static_cast<uint32_t>(listing.Count());
    listing.namePool.append(name);
    listing.nameStarts.push_back(static_cast<uint32_t>(listing.namePool.size()));
    if ((listing.upperForms + 1) * 2 > listing.upperSlots.size()) {
        GrowUpperSlots(listing, index);
    }
    PlaceUpperForm(listing, index);
    listing.shortNamesReady = false;
}

std::optional<size_t> IndexOfName(const DirectoryListing& listing, std::string_view name) {
    auto at = std::lower_bound(
        listing.inByteOrder.begin(), listing.inByteOrder.end(), name,
        [&](uint32_t i, std::string_view wanted) { return listing.Name(i) < wanted; });
    if (at == listing.inByteOrder.end() || listing.Name(*at) != name) {
        return std::nullopt;
    }
    return *at;
}

void EnsureShortNames(DirectoryListing& listing) {
    if (listing.shortNamesReady) {
        return;
    }
    const size_t count = listing.Count();
    listing.inByteOrder.resize(count);
    for (size_t i = 0; i < count; ++i) {
        listing.inByteOrder[i] = static_cast<uint32_t>(i);
    }
    std::sort(listing.inByteOrder.begin(), listing.inByteOrder.end(),
              [&](uint32_t a, uint32_t b) { return listing.Name(a) < listing.Name(b); });
    listing.shortNames.assign(count, ShortNameChars{});
    std::unordered_set<std::string> taken;
    auto give = [&](uint32_t i, const std::string& shortName) {
        ShortNameChars& chars = listing.shortNames[i];
        chars.length = static_cast<uint8_t>(shortName.size());
        std::copy(shortName.begin(), shortName.end(), chars.chars.begin());
    };
    // Valid names claim themselves first, in byte order; only then are aliases handed out,
    // so an alias never takes a name that an entry has of its own.
    std::vector<bool> claimed(count);
    for (uint32_t i : listing.inByteOrder) {
        std::string upper;
        if (UpperFormOf(listing.Name(i), upper) && IsValidDosName(upper) &&
            taken.insert(upper).second) {
            give(i, upper);
            claimed[i] = true;
        }
    }
    for (uint32_t i : listing.inByteOrder) {
        if (claimed[i]) {
            continue;
        }
        std::string_view name = listing.Name(i);
        size_t lastDot = name.rfind('.');
        std::string base;
        std::string ext;
        if (lastDot == std::string_view::npos || lastDot == 0) {
            base = AliasBase(name);
        } else {
            base = AliasBase(name.substr(0, lastDot));
            ext = AliasBase(name.substr(lastDot + 1)).substr(0, 3);
        }
        for (uint32_t n = 1;; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, tail.size() >= 8 ? 0 : 8 - tail.size()) + tail;
            if (!ext.empty()) {
                alias += "." + ext;
            }
            if (taken.insert(alias).second) {
                give(i, alias);
                break;
            }
        }
    }
    listing.shortNamesReady = true;
}

namespace {

// The cache's slot of hostDirectory with a listing to change in place (a copy when a caller
// holds it), or nullptr when the cache has none.
DirectoryCache::Slot* SlotToChange(const std::string& hostDirectory) {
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
        return &slot;
    }
    return nullptr;
}

// The listing learns `added` (unless empty) and takes the directory's times as they are now.
// Those of the directory held open are those of the one that was read; should the path name
// another by now, the next lookup sees it by its device and inode.
void LearnChange(DirectoryCache::Slot& slot, std::string_view added) {
    DirectoryListing& listing = *slot.listing;
    if (!added.empty()) {
        AddListedName(listing, added);
    }
    struct stat info {};
    if (slot.folder.Get() >= 0 ? fstat(slot.folder.Get(), &info) == 0
                               : stat(DirectoryOrDot(slot.path), &info) == 0) {
        listing.modified = info.st_mtim;
        listing.changed = info.st_ctim;
    }
}

}  // namespace

void NoteCreatedEntry(const std::string& hostDirectory, const std::string& name) {
    if (DirectoryCache::Slot* slot = SlotToChange(hostDirectory)) {
        LearnChange(*slot, name);
    }
}

void NoteOwnChange(const std::string& hostDirectory, const struct stat& before,
                   std::string_view added) {
    for (const DirectoryCache::Slot& slot : directoryCache.slots) {
        const DirectoryListing& cached = *slot.listing;
        if (slot.path == hostDirectory &&
            (cached.device != before.st_dev || cached.inode != before.st_ino ||
             !SameTime(cached.modified, before.st_mtim) ||
             !SameTime(cached.changed, before.st_ctim))) {
            return;  // read at other times: read again when next asked for
        }
    }
    if (DirectoryCache::Slot* slot = SlotToChange(hostDirectory)) {
        LearnChange(*slot, added);
    }
}

void ForgetDirectoryCache() {
    directoryCache = {};
}

bool HostPathToDos(std::string_view hostPath, std::string& dosPath) {
    dosPath.clear();
    if (!NeedsCodePage(hostPath)) {
        dosPath = hostPath;
        return true;
    }
    size_t start = 0;
    if (hostPath.size() >= 2 && hostPath[1] == ':' && static_cast<uint8_t>(hostPath[0]) < 0x80) {
        start = 2;
        dosPath = hostPath.substr(0, 2);
    }
    for (size_t at = start; at <= hostPath.size(); ++at) {
        if (at < hostPath.size() && hostPath[at] != '\\') {
            continue;
        }
        std::string_view component = hostPath.substr(start, at - start);
        std::string dos;
        if (!Utf8ToCodePage(component, dos)) {
            // A DOS program is given the 8.3 name of what the code page cannot spell.
            std::string hostFolder;
            if (ResolveDosPath(dosPath, false, hostFolder) != 0) {
                return false;
            }
            ListingHold listing = ListDirectory(hostFolder);
            if (listing == nullptr) {
                return false;
            }
            EnsureShortNames(*listing);
            std::optional<size_t> index = IndexOfName(*listing, component);
            if (!index) {
                return false;
            }
            dos = listing->ShortName(*index);
        }
        dosPath += dos;
        if (at < hostPath.size()) {
            dosPath.push_back('\\');
        }
        start = at + 1;
    }
    return true;
}
