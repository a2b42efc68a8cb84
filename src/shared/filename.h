// DOS path helpers and the rule by which a name matches a filespec. Paths are expanded
// against the current drive and directory, upper-cased and freed of "." and ".."
// components; names and extensions compare by wildcard, directories exactly.
#pragma once

#include <cstdint>

#include "shared/text255.h"

struct PathPieces {
    Text255 directory;  // at most 67: empty, or up to and including the last "\" or ":"
    Text255 name;       // at most 8: up to the first "." after the directory
    Text255 extension;  // at most 4: empty, or from that "." on
};

Text255 UpperText(const Text255& text);  // a-z become A-Z, nothing else changes
// The full path: drive, "\", the current directory unless the path starts at the root, the
// rest; upper-cased and normalised. Cut at 255 characters.
Text255 ExpandPath(const Text255& path);
PathPieces SplitPath(const Text255& path);
Text255 DirPart(const Text255& path);
Text255 NamePart(const Text255& path);
Text255 ExtPart(const Text255& path);  // without its dot
// value in decimal, "-" first when negative, padded on the left with blanks to `width`.
Text255 NumberText(int32_t value, int16_t width);
// "?" stands for one character and "*" for any run, in either text; a "?" facing a "*"
// takes it as one character. Letters a-z compare equal to A-Z.
bool WildMatch(const Text255& first, const Text255& second);
// Names and extensions by WildMatch, the expanded directories byte for byte (whole, however
// deep the current directory is).
bool MatchFileSpec(const Text255& first, const Text255& second);
