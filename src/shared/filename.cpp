// Upper-casing, decimal text and filespec matching: the expansion of a path, its split into
// directory, name and extension, and the wildcard comparison of names and extensions.
#include "shared/filename.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_directory.h"

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The full path: drive, "\", the current directory unless the path starts at the root, the
// rest; upper-cased, with "." and ".." components resolved. Not cut: a deep current
// directory makes it longer than 255 characters, and it is compared whole. With
// `withoutCurrentDirectory` the current directory is left out, for two paths that both hang
// below it alone.
std::string ExpandPath(std::string_view path, bool withoutCurrentDirectory = false) {
    char drive;
    std::string_view rest;
    if (path.size() >= 2 && path[1] == ':') {
        drive = Upper(path[0]);
        rest = path.substr(2);
    } else {
        drive = GetCurrentDrive();
        rest = path;
    }
    std::string joined;
    joined.push_back(drive);
    joined.push_back(':');
    if (rest.empty() || rest[0] != '\\') {
        joined.push_back('\\');
        std::string current;
        if (!withoutCurrentDirectory && GetCurrentDirectory(drive, current) == 0 &&
            !current.empty()) {
            joined += current;
            joined.push_back('\\');
        }
    }
    joined += rest;

    std::string out;
    out.reserve(joined.size());
    for (size_t i = 0; i <= joined.size(); ++i) {
        bool atEnd = i == joined.size();
        if (atEnd || joined[i] == '\\') {
            size_t n = out.size();
            if (n >= 2 && out[n - 2] == '\\' && out[n - 1] == '.') {
                out.resize(n - 2);
            } else if (n >= 3 && out[n - 3] == '\\' && out[n - 2] == '.' && out[n - 1] == '.') {
                out.resize(n - 3);
                if (!out.empty() && out.back() != ':') {
                    size_t slash = out.rfind('\\');
                    out.resize(slash == std::string::npos ? 0 : slash);
                }
            }
            if (!atEnd) {
                out.push_back('\\');
            }
        } else {
            out.push_back(Upper(joined[i]));
        }
    }
    if (!out.empty() && out.back() == ':') {
        out.push_back('\\');
    }
    return out;
}

bool SameUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

struct PathPieces {
    std::string_view directory;  // empty, or up to and including the last "\" or ":"; whole
    std::string_view name;       // at most 8: up to the first "." after the directory
    std::string_view extension;  // at most 3: after that "." (empty without one)
};

// Names and extensions keep the characters that DOS's 8.3 fields hold. The directory is not
// cut: below a deep current directory two different directories would otherwise compare
// equal.
PathPieces SplitPath(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
    std::string_view file = path.substr(nameStart);
    size_t dot = file.find('.');
    PathPieces pieces;
    pieces.directory = path.substr(0, nameStart);
    pieces.name = file.substr(0, dot).substr(0, 8);
    if (dot != std::string_view::npos) {
        pieces.extension = file.substr(dot + 1, 3);
    }
    return pieces;
}

// WildMatch of the suffixes from i and j. The verdict of a suffix pair never changes, so each
// is worked out once: however many stars stand on both sides, a name of 8 characters against
// another costs at most 9 x 9 pairs, each a scan of one suffix.
struct WildMatcher {
    std::string_view a, b;
    std::vector<uint8_t> memo;  // (a.size() + 1) x (b.size() + 1): 0 unknown, 1 false, 2 true

    bool Suffixes(size_t i, size_t j) {
        uint8_t& known = memo[i * (b.size() + 1) + j];
        if (known != 0) {
            return known == 2;
        }
        bool verdict = Run(i, j);
        known = verdict ? 2 : 1;
        return verdict;
    }

    bool Run(size_t i, size_t j) {
        while (i < a.size() && j < b.size()) {
            if (a[i] == '?' || b[j] == '?') {
                ++i;
                ++j;
            } else if (a[i] == '*') {
                ++i;
                if (i == a.size()) {
                    return true;  // a trailing "*" takes the rest of b
                }
                for (size_t k = j; k < b.size(); ++k) {
                    if (Suffixes(i, k)) {
                        return true;
                    }
                }
                return false;
            } else if (b[j] == '*') {
                ++j;
                if (j == b.size()) {
                    return true;
                }
                for (size_t k = i; k < a.size(); ++k) {
                    if (Suffixes(k, j)) {
                        return true;
                    }
                }
                return false;
            } else if (Upper(a[i]) == Upper(b[j])) {
                ++i;
                ++j;
            } else {
                return false;
            }
        }
        if (i == a.size()) {
            while (j < b.size() && b[j] == '*') {
                ++j;
            }
            if (j < b.size()) {
                return false;
            }
        }
        if (j == b.size()) {
            while (i < a.size() && a[i] == '*') {
                ++i;
            }
            if (i < a.size()) {
                return false;
            }
        }
        return true;
    }
};

// "?" stands for one character and "*" for any run, in either text; a "?" facing a "*" takes
// it as one character. Letters a-z compare equal to A-Z.
bool WildMatch(std::string_view a, std::string_view b) {
    if (a.find('*') == std::string_view::npos && b.find('*') == std::string_view::npos) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != '?' && b[i] != '?' && Upper(a[i]) != Upper(b[i])) {
                return false;
            }
        }
        return true;
    }
    WildMatcher matcher{a, b, std::vector<uint8_t>((a.size() + 1) * (b.size() + 1))};
    return matcher.Suffixes(0, 0);
}

// A path with no drive, not from the root and with no component that is empty, "." or ".."
// expands to the current directory followed by itself: the current directory stands alike
// before two such paths and cannot change how they compare. ("." alone is the current
// directory, named in its parent; "" and a path ending in "\\" name no file.)
bool BelowTheCurrentDirectory(std::string_view path) {
    if ((path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\')) {
        return false;
    }
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            std::string_view component = path.substr(start, i - start);
            if (component.empty() || component == "." || component == "..") {
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

}  // namespace

Text255 UpperText(const Text255& text) {
    Text255 result = text;
    for (size_t i = 0; i < result.length; ++i) {
        result.chars[i] = Upper(result.chars[i]);
    }
    return result;
}

std::string UpperText(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = Upper(c);
    }
    return result;
}

Text255 NumberText(int32_t value, int16_t width) {
    std::string digits = std::to_string(value);
    if (width > 0 && digits.size() < static_cast<size_t>(width)) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
    }
    return Text255(digits);
}

bool MatchFileSpec(const Text255& first, const Text255& second) {
    // The common case of a filespec and a stored name asks for no current directory.
    bool relative =
        BelowTheCurrentDirectory(first.View()) && BelowTheCurrentDirectory(second.View());
    if (relative && !first.View().ends_with(':') && !second.View().ends_with(':')) {
        // Both expand to the drive and "\" before themselves upper-cased (a "\" is added only
        // after a last ":"): the pieces compare as they stand, case aside.
        PathPieces a = SplitPath(first.View());
        PathPieces b = SplitPath(second.View());
        return WildMatch(a.name, b.name) && WildMatch(a.extension, b.extension) &&
               SameUpper(a.directory, b.directory);
    }
    std::string firstPath = ExpandPath(first.View(), relative);
    std::string secondPath = ExpandPath(second.View(), relative);
    PathPieces a = SplitPath(firstPath);
    PathPieces b = SplitPath(secondPath);
    return WildMatch(a.name, b.name) && WildMatch(a.extension, b.extension) &&
           a.directory == b.directory;
}
