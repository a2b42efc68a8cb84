// Path expansion, splitting and filespec matching.
#include "shared/filename.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_directory.h"

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The expansion without the 255-character cut; MatchFileSpec compares this whole.
std::string ExpandFully(std::string_view path) {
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
        if (GetCurrentDirectory(drive, current) == 0 && !current.empty()) {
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

struct Pieces {
    std::string_view directory, name, extension;
};

Pieces SplitView(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
    std::string_view file = path.substr(nameStart);
    size_t dot = file.find('.');
    Pieces pieces;
    pieces.directory = path.substr(0, nameStart);
    pieces.name = file.substr(0, dot);
    pieces.extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
    return pieces;
}

// WildMatch of the suffixes from i and j. The verdict of a suffix pair never changes, so each
// is worked out once: a pattern of many stars against a long name costs at most
// (255 x 255) pairs, each a scan of one suffix.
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

bool WildMatchViews(std::string_view a, std::string_view b) {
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

}  // namespace

Text255 UpperText(const Text255& text) {
    Text255 result = text;
    for (size_t i = 0; i < result.length; ++i) {
        result.chars[i] = Upper(result.chars[i]);
    }
    return result;
}

Text255 ExpandPath(const Text255& path) {
    return Text255(ExpandFully(path.View()));
}

PathPieces SplitPath(const Text255& path) {
    Pieces pieces = SplitView(path.View());
    PathPieces result;
    result.directory = Text255(pieces.directory.substr(0, 67));
    result.name = Text255(pieces.name.substr(0, 8));
    result.extension = Text255(pieces.extension.substr(0, 4));
    return result;
}

Text255 DirPart(const Text255& path) {
    return SplitPath(path).directory;
}

Text255 NamePart(const Text255& path) {
    return SplitPath(path).name;
}

Text255 ExtPart(const Text255& path) {
    Text255 extension = SplitPath(path).extension;
    return extension.Empty() ? extension : Text255(extension.View().substr(1));
}

Text255 NumberText(int32_t value, int16_t width) {
    std::string digits = std::to_string(value);
    if (width > 0 && digits.size() < static_cast<size_t>(width)) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
    }
    return Text255(digits);
}

bool WildMatch(const Text255& first, const Text255& second) {
    return WildMatchViews(first.View(), second.View());
}

bool MatchFileSpec(const Text255& first, const Text255& second) {
    std::string firstPath = ExpandFully(first.View());
    std::string secondPath = ExpandFully(second.View());
    Pieces a = SplitView(firstPath);
    Pieces b = SplitView(secondPath);
    if (!WildMatchViews(a.name.substr(0, 8), b.name.substr(0, 8))) {
        return false;
    }
    std::string_view extA = a.extension.substr(0, 4);
    std::string_view extB = b.extension.substr(0, 4);
    extA = extA.empty() ? extA : extA.substr(1);
    extB = extB.empty() ? extB : extB.substr(1);
    if (!WildMatchViews(extA, extB)) {
        return false;
    }
    return a.directory == b.directory;
}
