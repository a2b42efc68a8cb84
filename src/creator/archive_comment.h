// The archive comment: the text that readers show when they open the archive (a disk's label,
// a board's advert), after the end record. Its lines end CR LF, as on DOS, and it has at most
// 65 535 bytes, the most the end record's length field counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t archiveCommentLimit = 65535;

struct ArchiveComment {
    std::string bytes;  // as every archive of the run holds them; empty: no comment
};
extern ArchiveComment archiveComment;

// Takes the comment from `source`, a file's path as typed or "-" for standard input. A source
// that cannot be read, or a comment past archiveCommentLimit bytes once in the archive's
// form, ends the program with a line on standard error and exit code 10.
void TakeArchiveComment(std::string_view source);
// A text in the form the archive holds it: in the archive's code page, every line end (LF,
// CR LF or a lone CR) CR LF.
std::string ArchiveCommentOf(std::string_view text);
