// One archive, or a split set of them.
#include "creator/archive_set.h"

#include <algorithm>
#include <vector>

#include "creator/archive_comment.h"
#include "creator/archive_output.h"
#include "creator/archive_writer.h"
#include "creator/check/archive_check.h"
#include "creator/creator_settings.h"
#include "creator/split_names.h"
#include "creator/stops.h"
#include "platform/diagnostics.h"
#include "platform/dos_search.h"
#include "shared/filename.h"

// Keeps the running totals of the archive being written and works out from them whether it stays
// within the split size once closed. BeginArchive resets the totals and creates the file. After an
// entry is finished, EntryFits is asked first, then either TakeEntry adds it to the totals or
// DropEntry cuts it off; both rely on entryWriter still describing that entry.
ArchiveSet archiveSet;

namespace {

// What an archive holds after its entries: central headers of centralBytes, the end record and
// the comment.
int64_t ClosingBytes(int64_t centralBytes) {
    return centralBytes + endOfCentralDirSize + static_cast<int64_t>(archiveComment.bytes.size());
}

// The numbers of the set's archives that stand in the archive's folder, lowest first.
std::vector<uint32_t> ExistingMembers() {
    const std::string& archiveName = creatorSettings.archiveName;
    // The separator stays in the folder, so "C:SET.ZEK" gives "C:"; a bare name gives an empty
    // folder and a search for "*.*" alone.
    size_t cut = archiveName.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? std::string() : archiveName.substr(0, cut + 1);
    std::vector<uint32_t> numbers;
    SearchRec search;
    for (uint16_t result = FindFirst(folder + "*.*", listedAttributes, search); result == 0;
         result = FindNext(search)) {
        if (uint32_t number = SplitMemberNumber(archiveName, search.found.name); number != 0) {
            numbers.push_back(number);
        }
    }
    // The search gives names in directory order, while FirstExistingMember takes the front as the
    // lowest.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace

bool IsSplitRun() {
    return creatorSettings.splitSize > 0;
}

void BeginArchive() {
    ArchiveSet& set = archiveSet;
    if (IsSplitRun()) {
        ++set.number;
        set.name = SplitMemberName(creatorSettings.archiveName, set.number);
    } else {
        set.name = creatorSettings.archiveName;
    }
    set.entries = 0;
    set.centralBytes = 0;
    archiveCheck.written.clear();
    CreateArchiveFile(set.name);
}

// A file of 1000 bytes with an 8-byte name and no comment takes 30 + 8 + 1000 for its entry, 46 +
// 8 for its central header and 22 for the end record: 1114 bytes.
int64_t StoredArchiveSize(const FileNode& node) {
    int64_t name = node.nameLength;
    int64_t entry = localHeaderSize + name + node.fileSize;
    return entry + ClosingBytes(centralHeaderSize + name);
}

bool FitsAloneStored(const FileNode& node) {
    return StoredArchiveSize(node) <= creatorSettings.splitSize;
}

bool EntryFits() {
    if (!IsSplitRun()) {
        return true;
    }
    int32_t end = 0;
    CheckFileResult(GetFileSize(archiveOutput.archiveFile, end));
    // centralBytes does not count this entry until TakeEntry, so its central header is added here;
    // asking after TakeEntry would count it twice.
    int64_t central =
        archiveSet.centralBytes + centralHeaderSize + entryWriter.entryHeader.nameLength;
    return end + ClosingBytes(central) <= creatorSettings.splitSize;
}

void DropEntry() {
    // Truncation cuts at the current position, so the seek must come first; it also leaves the
    // archive positioned for the next header. The totals need no change, since the entry was never
    // taken.
    CheckFileResult(SeekFile(archiveOutput.archiveFile, entryWriter.headerOffset));
    CheckFileResult(TruncateFile(archiveOutput.archiveFile));
}

void TakeEntry(const FileNode& node) {
    ArchiveSet& set = archiveSet;
    ++set.entries;
    set.centralBytes += centralHeaderSize + node.nameLength;
    // Header and offset come from entryWriter, which the next WriteLocalHeader overwrites, so the
    // entry must be noted before then.
    NoteWrittenEntry(entryWriter.entryHeader, node.FileName(), entryWriter.headerOffset);
}

std::string ShownArchiveName() {
    return UpperText(archiveSet.name);
}

uint32_t FirstExistingMember() {
    std::vector<uint32_t> numbers = ExistingMembers();
    return numbers.empty() ? 0 : numbers.front();
}

void NoteMembersLeftStanding() {
    for (uint32_t number : ExistingMembers()) {
        // If the run ended at number 3 and the folder holds 1 to 5, lines appear for 4 and 5.
        if (number > archiveSet.number) {
            WriteDiagnostic(
                "zekpak: " + UpperText(SplitMemberName(creatorSettings.archiveName, number)) +
                " stays as it was: this run wrote " + ShownArchiveName() +
                " as the last of the set");
        }
    }
}
