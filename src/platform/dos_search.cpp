// Find first and find next over a host directory. A pattern with wildcards is compared with
// the 8.3 names as DOS compares them: as the blank-padded 8-character name and 3-character
// extension fields, where "*" fills the rest of its field with "?" and "?" matches any
// character. A name without wildcards finds the entry of that name, whole.
#include "platform/dos_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/code_page.h"
#include "platform/dos_error.h"
#include "platform/internal/dos_date_time.h"
#include "platform/internal/host_paths.h"

namespace {

struct NameFields {
    std::array<char, 11> chars{};  // 8 of name, then 3 of extension, blank-padded
};

NameFields FieldsOf(std::string_view upperName, bool isPattern) {
    NameFields fields;
    fields.chars.fill(' ');
    size_t dot = upperName.find('.');
    std::string_view name = upperName.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : upperName.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t offset, size_t width) {
        for (size_t i = 0; i < width && i < part.size(); ++i) {
            if (isPattern && part[i] == '*') {
                for (size_t j = i; j < width; ++j) {
                    fields.chars[offset + j] = '?';
                }
                return;
            }
            fields.chars[offset + i] = part[i];
        }
    };
    fill(name, 0, 8);
    fill(ext, 8, 3);
    return fields;
}

bool FieldsMatch(const NameFields& pattern, const NameFields& name) {
    for (size_t i = 0; i < pattern.chars.size(); ++i) {
        if (pattern.chars[i] != '?' && pattern.chars[i] != name.chars[i]) {
            return false;
        }
    }
    return true;
}

// The attribute byte, size and packed date and time of a host entry, from a stat that
// follows links; false when that stat fails (a dangling link), and the entry is not reported.
bool DescribeEntry(const std::string& hostPath, std::string_view hostName, FoundEntry& found) {
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0) {
        return false;
    }
    uint8_t attribute = 0;
    if (S_ISDIR(info.st_mode)) {
        attribute |= attrDirectory;
    } else if (S_ISREG(info.st_mode)) {
        attribute |= attrArchive;
    } else {
        attribute |= attrSystem;
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attribute |= attrReadOnly;
    }
    // "." and ".." are the directory itself and its parent, not hidden entries: a search for
    // them with the directory mask finds them, as DOS finds them in a subdirectory.
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") {
        attribute |= attrHidden;
    }
    found.attribute = attribute;
    found.size =
        S_ISREG(info.st_mode) ? static_cast<int32_t>(std::min<off_t>(info.st_size, INT32_MAX)) : 0;
    PackDosDateTime(info.st_mtim.tv_sec, found.time, found.date);
    return true;
}

bool PassesMask(uint8_t attribute, uint8_t mask) {
    constexpr uint8_t excluding = attrHidden | attrSystem | attrDirectory;
    return (attribute & excluding & ~mask) == 0;
}

void AddIfReported(const std::string& hostDirectory, const std::string& hostName,
                   const std::string& shortName, uint8_t mask, std::vector<FoundEntry>& matches) {
    FoundEntry found;
    if (DescribeEntry(JoinHostPath(hostDirectory, hostName), hostName, found) &&
        PassesMask(found.attribute, mask)) {
        found.name = shortName;
        matches.push_back(std::move(found));
    }
}

// The 8.3 name of an existing host entry: its own name upper-cased when that is a valid DOS
// name that no entry earlier in byte order has too, else its alias.
std::string ShortNameOf(const std::string& hostDirectory, const std::string& hostName) {
    std::string upper;
    bool spelled = UpperFormOf(hostName, upper);
    if (!spelled) {
        upper = UpperAscii(hostName);
    }
    ListingHold listing = ListDirectory(hostDirectory);
    if (listing == nullptr) {
        return upper;
    }
    if (spelled && IsValidDosName(upper)) {
        std::optional<std::string_view> first = FirstNameWithUpper(*listing, upper);
        if (!first || *first == hostName) {
            return upper;
        }
    }
    EnsureShortNames(*listing);
    std::optional<size_t> at = IndexOfName(*listing, hostName);
    return at ? std::string(listing->ShortName(*at)) : upper;
}

}  // namespace

uint16_t FindFirst(std::string_view pattern, uint8_t attributeMask, SearchRec& search) {
    search = {};
    SplitDosPathResult split = SplitDosPath(pattern);
    if (!split.validDrive) {
        return dosPathNotFound;
    }
    if (split.components.empty() || split.endsWithSeparator) {
        return dosFileNotFound;
    }
    std::string hostDirectory = split.base;
    for (size_t i = 0; i + 1 < split.components.size(); ++i) {
        if (HasWildcards(split.components[i])) {
            return dosPathNotFound;
        }
        hostDirectory =
            JoinHostPath(hostDirectory, LookupComponent(hostDirectory, split.components[i]));
    }
    struct stat directoryInfo {};
    if (stat(DirectoryOrDot(hostDirectory), &directoryInfo) != 0 ||
        !S_ISDIR(directoryInfo.st_mode)) {
        return dosPathNotFound;
    }
    std::string_view last = split.components.back();
    // A pattern is upper-cased as the names it is compared with, by the code page's case.
    std::string upper = UpperDosText(last);
    if (last == "." || last == "..") {
        // Never listed by a wildcard, but a search for the name itself finds the directory.
        AddIfReported(hostDirectory, std::string(last), std::string(last), attributeMask,
                      search.matches);
    } else if (!HasWildcards(upper)) {
        // A name without wildcards is a path as well: it finds what opening it would open,
        // so that a long host name typed by a user finds its file or folder. On this host the
        // name is the name: it is never cut to its 8.3 fields to find another file.
        // Only DOS's empty extension stays: "README." is README.
        bool found = false;
        std::string hostName = LookupComponent(hostDirectory, last, &found);
        std::string_view bare = std::string_view(upper).substr(0, upper.size() - 1);
        if (!found && upper.size() > 1 && upper.back() == '.' && IsValidDosName(bare)) {
            hostName = LookupComponent(hostDirectory, bare, &found);
        }
        if (found) {
            AddIfReported(hostDirectory, hostName, ShortNameOf(hostDirectory, hostName),
                          attributeMask, search.matches);
        }
    } else {
        ListingHold listing = ListDirectory(hostDirectory);
        if (listing == nullptr) {
            return dosPathNotFound;
        }
        EnsureShortNames(*listing);
        NameFields patternFields = FieldsOf(upper, true);
        std::vector<size_t> hits;
        for (size_t i = 0; i < listing->Count(); ++i) {
            if (FieldsMatch(patternFields, FieldsOf(listing->ShortName(i), false))) {
                hits.push_back(i);
            }
        }
        std::sort(hits.begin(), hits.end(), [&](size_t a, size_t b) {
            return listing->ShortName(a) < listing->ShortName(b);
        });
        for (size_t i : hits) {
            AddIfReported(hostDirectory, std::string(listing->Name(i)),
                          std::string(listing->ShortName(i)), attributeMask, search.matches);
        }
    }
    if (search.matches.empty()) {
        return dosFileNotFound;
    }
    return FindNext(search);
}

uint16_t FindNext(SearchRec& search) {
    if (search.nextMatch >= search.matches.size()) {
        return dosNoMoreFiles;
    }
    search.found = search.matches[search.nextMatch++];
    return 0;
}
