// The walk over a damaged archive: the look at where the next header should stand, the
// search for the next one past damage, the central directory's word on what is found, and
// the stretches passed over.
#include "extractor/archive_salvage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "extractor/archive_reader.h"
#include "extractor/archive_start.h"
#include "extractor/extractor_settings.h"
#include "platform/diagnostics.h"
#include "platform/dos_files.h"
#include "shared/archive_records.h"
#include "shared/crc32.h"
#include "shared/filename.h"

ArchiveSalvage archiveSalvage;

namespace {

// A local header with its name and extra field at their longest: what a look at one takes.
constexpr uint16_t headerReach = localHeaderSize + 255 + 255;
// The central directory is read whole, up to this: 65535 records of 8.3 names take 4 MiB.
constexpr int64_t centralReadLimit = 16 << 20;

int64_t DataStart(const LocalFileHeader& header, int64_t at) {
    return at + localHeaderSize + header.nameLength + header.extraLength;
}

// A header whose fields the walk can take: a name and an extra field it can hold, all there
// in the `held` bytes, and a size that is not negative.
bool FieldsCanBe(const LocalFileHeader& header, uint32_t held) {
    return header.compressedSize <= INT32_MAX && header.nameLength <= 255 &&
           header.extraLength <= 255 && held >= DataStart(header, 0);
}

// A date and time that DOS could have packed, or none at all.
bool DosDateTime(uint16_t date, uint16_t time) {
    if (date == 0 && time == 0) {
        return true;
    }
    uint16_t month = (date >> 5) & 15;
    uint16_t day = date & 31;
    return month >= 1 && month <= 12 && day >= 1 && (time >> 11) <= 23 &&
           ((time >> 5) & 63) <= 59 && (time & 31) <= 29;
}

const uint8_t* HeldBytes() {
    const ArchiveReader& reader = archiveReader;
    return reader.inputBuffer + reader.inputPos - 1;
}

// Puts the read position on `offset`: inside the buffer when it is there, else by a seek, or
// on a pipe by reading forward (a pipe never goes back).
void MoveReadPosition(int64_t offset) {
    ArchiveReader& reader = archiveReader;
    if (!reader.archiveAtEnd && offset >= reader.bufferOffset &&
        offset <= reader.bufferOffset + reader.inputCount) {
        reader.inputPos = static_cast<uint16_t>(offset - reader.bufferOffset + 1);
        return;
    }
    if (reader.canSeek) {
        SeekArchive(static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX)));
        return;
    }
    int64_t here = ReaderOffset();
    if (offset > here) {
        SkipForward(static_cast<int32_t>(std::min<int64_t>(offset - here, INT32_MAX)));
    }
}

// The record whose local header stands at `at`, or nullptr.
const CentralRecord* RecordAt(int64_t at) {
    const ArchiveSalvage& salvage = archiveSalvage;
    auto it = std::lower_bound(salvage.knownHeaders.begin(), salvage.knownHeaders.end(),
                               std::make_pair(at, size_t{0}));
    return it != salvage.knownHeaders.end() && it->first == at ? &salvage.central[it->second]
                                                               : nullptr;
}

// The first byte after `at` where a header that the central directory names, or the
// central directory itself, begins; -1 for none.
int64_t KnownStartAfter(int64_t at) {
    const ArchiveSalvage& salvage = archiveSalvage;
    auto it = std::upper_bound(salvage.knownHeaders.begin(), salvage.knownHeaders.end(),
                               std::make_pair(at, SIZE_MAX));
    int64_t known = it != salvage.knownHeaders.end() ? it->first : -1;
    if (salvage.centralAt > at && (known < 0 || salvage.centralAt < known)) {
        known = salvage.centralAt;
    }
    return known;
}

// A header whose own bytes hold the start of one the central directory names cannot be.
bool HoldsKnownStart(const LocalFileHeader& header, int64_t at) {
    int64_t known = KnownStartAfter(at);
    return known >= 0 && known < DataStart(header, at);
}

// Whether an entry's data that end at `end` end where something of the archive begins.
bool EndsWhereSomethingBegins(int64_t end) {
    const ArchiveSalvage& salvage = archiveSalvage;
    return end == salvage.centralAt || end == salvage.archiveSize || RecordAt(end) != nullptr;
}

// Whether the central directory names an entry of this name, CRC-32 and sizes.
bool CentralNames(const LocalFileHeader& header, std::string_view name) {
    for (const CentralRecord& record : archiveSalvage.central) {
        if (record.name == name && record.crc32 == header.crc32 &&
            record.compressedSize == header.compressedSize &&
            record.uncompressedSize == header.uncompressedSize) {
            return true;
        }
    }
    return false;
}

// Whether the walk may take the header at the read position, at `at`, in a damaged stretch.
// With `centralDecides` false, any header of the era is.
bool TakeableInStretch(int64_t at, bool centralDecides) {
    const ArchiveSalvage& salvage = archiveSalvage;
    uint16_t held = BufferAhead(headerReach);
    const uint8_t* bytes = HeldBytes();
    if (held < localHeaderSize) {
        return false;
    }
    LocalFileHeader header;
    DecodeLocalHeader(bytes, header);
    if (centralDecides && RecordAt(at) != nullptr) {
        return FieldsCanBe(header, held) && !HoldsKnownStart(header, at);
    }
    if (!EraLocalHeader(bytes, held, at, salvage.archiveSize)) {
        return false;
    }
    if (!centralDecides) {
        return true;
    }
    if (HoldsKnownStart(header, at)) {
        return false;
    }
    if (!salvage.centralWhole) {
        return true;
    }
    // A header the whole central directory does not name belongs to an archive stored inside
    // an entry, or is a remnant: it is not this archive's.
    std::string_view name(reinterpret_cast<const char*>(bytes + localHeaderSize),
                          header.nameLength);
    return CentralNames(header, name);
}

// The search of FindNextLocalHeader; with `centralDecides` false, for any header of the era.
bool SearchForward(int64_t limit, int64_t& found, bool centralDecides) {
    ArchiveReader& reader = archiveReader;
    for (;;) {
        uint16_t held = BufferAhead(4);
        int64_t at = ReaderOffset();
        if (held < 4 || at >= limit) {
            reader.inputPos = static_cast<uint16_t>(reader.inputPos + (held < 4 ? held : 0));
            return false;
        }
        // Where a signature may begin in what is held: all but the last three bytes, and
        // before the limit.
        size_t span = static_cast<size_t>(
            std::min<int64_t>(reader.inputCount - reader.inputPos + 1 - 3, limit - at));
        const uint8_t* bytes = HeldBytes();
        const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(bytes, 'P', span));
        while (hit != nullptr && !SignatureIs(hit, localHeaderSignature)) {
            size_t rest = span - static_cast<size_t>(hit + 1 - bytes);
            hit = static_cast<const uint8_t*>(std::memchr(hit + 1, 'P', rest));
        }
        if (hit == nullptr) {
            reader.inputPos = static_cast<uint16_t>(reader.inputPos + span);
            continue;
        }
        reader.inputPos = static_cast<uint16_t>(reader.inputPos + (hit - bytes));
        at = ReaderOffset();
        if (TakeableInStretch(at, centralDecides)) {
            found = at;
            return true;
        }
        ++reader.inputPos;
    }
}

void PassOver(int64_t first, int64_t last) {
    archiveSalvage.passed.push_back({first, last});
    WriteDiagnostic("unzek: " + UpperText(extractorSettings.archiveName) + ": bytes " +
                    std::to_string(first) + " to " + std::to_string(last) +
                    " hold no entry; passed over");
}

// An archive stored in an entry has a central directory of its own, the last in the file
// where this archive's own was lost. It is known by what stands around it: a header of the
// era at the archive's start that it does not name, or one behind its end record.
bool ForeignDirectory(const CentralDirectoryPlace& place) {
    const ArchiveSalvage& salvage = archiveSalvage;
    uint8_t first[headerReach];
    uint16_t count =
        static_cast<uint16_t>(std::clamp<int64_t>(salvage.archiveSize, 0, headerReach));
    if (ReadArchiveAt(0, first, count) && EraLocalHeader(first, count, 0, salvage.archiveSize) &&
        RecordAt(0) == nullptr) {
        return true;
    }
    int64_t found = 0;
    SeekArchive(place.endAt + endOfCentralDirSize);
    return SearchForward(INT64_MAX, found, false);
}

// The records of the central directory, and where the local header that each names stands:
// at its stated offset moved by the shift that the end record shows, or at the offset as
// stated (a program before the archive, or bytes inserted or lost, moved the entries after
// them and the directory, but not those before). Reads past the reader.
void ReadCentralDirectory() {
    ArchiveSalvage& salvage = archiveSalvage;
    CentralDirectoryPlace place;
    if (!FindCentralDirectory(place)) {
        return;
    }
    salvage.endAt = place.endAt;
    salvage.entriesTotal = place.entriesTotal;
    salvage.comment.resize(place.commentLength);
    if (!ReadArchiveAt(place.endAt + endOfCentralDirSize,
                       reinterpret_cast<uint8_t*>(salvage.comment.data()), place.commentLength)) {
        salvage.comment.clear();
    }
    if (place.endAt - place.centralAt > centralReadLimit) {
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(place.endAt - place.centralAt));
    for (size_t done = 0; done < bytes.size();) {
        uint16_t want = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 32768));
        if (!ReadArchiveAt(place.centralAt + static_cast<int64_t>(done), bytes.data() + done,
                           want)) {
            return;
        }
        done += want;
    }
    std::vector<int64_t> stated;
    bool whole = true;
    size_t at = 0;
    while (at + centralHeaderSize <= bytes.size()) {
        const uint8_t* record = bytes.data() + at;
        if (!SignatureIs(record, centralHeaderSignature)) {
            // Damaged: on at the next record's signature.
            whole = false;
            const uint8_t* end = bytes.data() + bytes.size();
            const uint8_t* next = std::search(record + 1, end, centralHeaderSignature.begin(),
                                              centralHeaderSignature.end());
            at = static_cast<size_t>(next - bytes.data());
            continue;
        }
        CentralFileHeader header;
        DecodeCentralHeader(record, header);
        const uint16_t nameLength = header.nameLength;
        size_t length =
            size_t{centralHeaderSize} + nameLength + header.extraLength + header.commentLength;
        if (at + centralHeaderSize + nameLength > bytes.size()) {
            whole = false;
            break;
        }
        CentralRecord entry;
        entry.name.assign(reinterpret_cast<const char*>(record + centralHeaderSize), nameLength);
        entry.crc32 = header.crc32;
        entry.compressedSize = header.compressedSize;
        entry.uncompressedSize = header.uncompressedSize;
        entry.versionMadeBy = header.versionMadeBy;
        entry.versionNeeded = header.versionNeeded;
        entry.flags = header.flags;
        entry.method = header.method;
        entry.modTime = header.modTime;
        entry.modDate = header.modDate;
        entry.externalAttributes = header.externalAttributes;
        salvage.central.push_back(entry);
        stated.push_back(header.localHeaderOffset);
        if (at == 0) {
            salvage.centralAt = place.centralAt;  // a record stands where the end record says
        }
        at += length;
    }
    salvage.centralWhole = whole && at == bytes.size() && salvage.centralAt >= 0 &&
                           salvage.central.size() == place.entriesTotal;
    for (size_t i = 0; i < salvage.central.size(); ++i) {
        CentralRecord& record = salvage.central[i];
        for (int64_t candidate : {stated[i] + place.shift, stated[i]}) {
            if (candidate < 0 || candidate >= place.centralAt) {
                continue;
            }
            uint8_t local[headerReach];
            uint16_t count =
                static_cast<uint16_t>(std::min<int64_t>(headerReach, place.endAt - candidate));
            if (!ReadArchiveAt(candidate, local, count) ||
                !SignatureIs(local, localHeaderSignature)) {
                continue;
            }
            LocalFileHeader header;
            DecodeLocalHeader(local, header);
            if (FieldsCanBe(header, count) &&
                std::string_view(reinterpret_cast<const char*>(local + localHeaderSize),
                                 header.nameLength) == record.name) {
                record.headerAt = candidate;
                salvage.knownHeaders.emplace_back(candidate, i);
                break;
            }
        }
    }
    std::sort(salvage.knownHeaders.begin(), salvage.knownHeaders.end());
    // Two records of one header: the first counts.
    salvage.knownHeaders.erase(
        std::unique(salvage.knownHeaders.begin(), salvage.knownHeaders.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        salvage.knownHeaders.end());
    if (ForeignDirectory(place)) {
        salvage.central.clear();
        salvage.knownHeaders.clear();
        salvage.centralAt = -1;
        salvage.centralWhole = false;
        salvage.endAt = -1;
        salvage.comment.clear();
        salvage.entriesTotal = 0;
    }
}

// What stands where the next header should.
enum class HeaderLook : uint8_t {
    entry,          // a local header whose fields the walk can take
    entriesEnd,     // the central directory, or the end of the archive
    directoryLike,  // a central or end record's signature, the directory's place not known
    damaged,        // anything else: the walk would stop here
};

HeaderLook LookAt(int64_t at) {
    const ArchiveSalvage& salvage = archiveSalvage;
    if ((salvage.archiveSize >= 0 && at >= salvage.archiveSize) || at == salvage.centralAt) {
        return HeaderLook::entriesEnd;
    }
    MoveReadPosition(at);
    uint16_t held = BufferAhead(headerReach);
    const uint8_t* bytes = HeldBytes();
    if (held == 0) {
        return HeaderLook::entriesEnd;  // a pipe that ends here
    }
    if (held >= 4 && (SignatureIs(bytes, centralHeaderSignature) ||
                      SignatureIs(bytes, endOfCentralDirSignature))) {
        return salvage.centralAt < 0 ? HeaderLook::directoryLike : HeaderLook::damaged;
    }
    if (held < localHeaderSize || !SignatureIs(bytes, localHeaderSignature)) {
        return HeaderLook::damaged;
    }
    LocalFileHeader header;
    DecodeLocalHeader(bytes, header);
    if (!FieldsCanBe(header, held) || HoldsKnownStart(header, at)) {
        return HeaderLook::damaged;
    }
    return HeaderLook::entry;
}

// Where the search for the next header begins when the walk stops at `at`. Behind what the
// last entry's method took of its data, when it was decoded intact: nothing in an intact
// entry's data is taken for an entry, and what the method did not take was not its data (a
// stored entry takes them all). At `at` behind a stored entry that was passed over but is
// whole by its CRC-32 (it may hold a whole archive). Else at the start of its data: its size
// may be what went wrong. A pipe cannot go back.
int64_t SearchStart(int64_t at) {
    const ArchiveSalvage& salvage = archiveSalvage;
    const CurrentEntry& entry = currentEntry;
    if (!salvage.entryTaken || salvage.dataAt >= at || !archiveReader.canSeek) {
        return at;
    }
    if (salvage.entryCheck == EntryCheck::damaged) {
        return salvage.dataAt;
    }
    if (salvage.entryCheck == EntryCheck::intact) {
        int64_t taken = salvage.dataAt + entry.compressedSize - salvage.dataUnread;
        return std::clamp<int64_t>(taken, salvage.dataAt, at);
    }
    if (entry.method != methodStored || (entry.flags & flagEncrypted) != 0) {
        return salvage.dataAt;
    }
    ArchiveReader& reader = archiveReader;
    MoveReadPosition(salvage.dataAt);
    uint32_t crc = 0xFFFFFFFFu;
    for (int64_t left = entry.compressedSize; left > 0;) {
        if (BufferAhead(1) == 0) {
            return salvage.dataAt;
        }
        uint16_t run =
            static_cast<uint16_t>(std::min<int64_t>(left, reader.inputCount - reader.inputPos + 1));
        crc = Crc32UpdateBlock(HeldBytes(), run, crc);
        reader.inputPos = static_cast<uint16_t>(reader.inputPos + run);
        left -= run;
    }
    return ~crc == entry.crc32 ? at : salvage.dataAt;
}

// Takes the local header at `at` into currentEntry, with the read position on its data.
// Where its data would cover a header the central directory names, or the directory, they
// end there; where they would pass the end of the archive, they end at the next header found
// in them. Where the central directory's sizes for it meet the next entry and its own do
// not, the directory's CRC-32 and sizes are taken.
bool TakeHeader(int64_t at) {
    ArchiveSalvage& salvage = archiveSalvage;
    MoveReadPosition(at);
    BufferAhead(headerReach);
    LocalFileHeader header;
    DecodeLocalHeader(HeldBytes(), header);
    int64_t dataAt = DataStart(header, at);
    int64_t size = header.compressedSize;
    uint32_t uncompressed = header.uncompressedSize;
    uint32_t crc = header.crc32;
    const CentralRecord* record = RecordAt(at);
    if (record != nullptr && record->compressedSize != size &&
        EndsWhereSomethingBegins(dataAt + record->compressedSize) &&
        !EndsWhereSomethingBegins(dataAt + size)) {
        size = record->compressedSize;
        uncompressed = record->uncompressedSize;
        crc = record->crc32;
    }
    if (int64_t known = KnownStartAfter(at); known >= 0 && known < dataAt + size) {
        size = std::max<int64_t>(0, known - dataAt);
    }
    if (salvage.archiveSize >= 0 && dataAt + size > salvage.archiveSize) {
        MoveReadPosition(dataAt);
        int64_t found = 0;
        if (FindNextLocalHeader(salvage.archiveSize, found)) {
            size = found - dataAt;
        }
        MoveReadPosition(at);
    }
    ReadLocalHeader();  // takes it: a local header whose fields it can hold stands here
    CurrentEntry& entry = currentEntry;
    entry.compressedSize = static_cast<int32_t>(size);
    entry.uncompressedSize = static_cast<int32_t>(uncompressed);
    entry.crc32 = crc;
    salvage.entryTaken = true;
    salvage.dataAt = dataAt;
    salvage.headerAt = at;
    salvage.localHeader = header;
    salvage.nextAt = dataAt + size;
    salvage.entryCheck = EntryCheck::unchecked;
    return true;
}

bool EndEntries() {
    archiveSalvage.ended = true;
    return false;
}

}  // namespace

bool EraLocalHeader(const uint8_t* bytes, uint32_t count, int64_t at, int64_t archiveSize) {
    if (count < localHeaderSize || !SignatureIs(bytes, localHeaderSignature)) {
        return false;
    }
    LocalFileHeader header;
    DecodeLocalHeader(bytes, header);
    // Versions up to 2.0 (deflate); the flag bits of encryption, of the methods' options and
    // of sizes given after the data; the methods up to deflate.
    if (header.versionNeeded > 20 || (header.flags & 0xFFF0) != 0 || header.method > 8 ||
        !DosDateTime(header.modDate, header.modTime)) {
        return false;
    }
    if (header.nameLength == 0 || header.nameLength > 255 || header.extraLength > 255 ||
        count < uint32_t{localHeaderSize} + header.nameLength) {
        return false;
    }
    for (uint16_t i = 0; i < header.nameLength; ++i) {
        uint8_t c = bytes[localHeaderSize + i];
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    if (header.compressedSize > INT32_MAX || header.uncompressedSize > INT32_MAX) {
        return false;
    }
    // Stored data are the content itself, behind 12 bytes of encryption header if encrypted.
    if (header.method == methodStored &&
        header.compressedSize !=
            int64_t{header.uncompressedSize} + ((header.flags & flagEncrypted) != 0 ? 12 : 0)) {
        return false;
    }
    return archiveSize < 0 || DataStart(header, at) + header.compressedSize <= archiveSize;
}

const CentralRecord* CentralRecordAt(int64_t at) {
    return RecordAt(at);
}

bool FindNextLocalHeader(int64_t limit, int64_t& found) {
    return SearchForward(limit, found, true);
}

void StartSalvage() {
    ArchiveSalvage& salvage = archiveSalvage;
    salvage = {};
    ArchiveReader& reader = archiveReader;
    if (!reader.canSeek) {
        return;  // forward only: no central directory, and the search starts where the walk is
    }
    int32_t size = 0;
    if (GetFileSize(reader.archiveFile, size) == 0) {
        salvage.archiveSize = size;
    }
    ReadCentralDirectory();
    SeekArchive(0);
    // A program or an advert before the archive: the entries begin where the central
    // directory's first record says, when no header stands at the start.
    bool held = BufferAhead(4) == 4;
    const uint8_t* first = HeldBytes();
    bool header = held && (SignatureIs(first, localHeaderSignature) ||
                           SignatureIs(first, centralHeaderSignature) ||
                           SignatureIs(first, endOfCentralDirSignature));
    if (!header && !salvage.central.empty() && salvage.central.front().headerAt > 0) {
        salvage.nextAt = salvage.central.front().headerAt;
    }
}

bool ReadSalvagedHeader() {
    ArchiveSalvage& salvage = archiveSalvage;
    if (salvage.ended) {
        return false;
    }
    int64_t at = salvage.nextAt;
    if (salvage.archiveSize >= 0 && at > salvage.archiveSize) {
        return EndEntries();  // the last entry's data passed the end; its own were searched
    }
    HeaderLook look = LookAt(at);
    if (look == HeaderLook::entry) {
        return TakeHeader(at);
    }
    if (look == HeaderLook::entriesEnd) {
        return EndEntries();
    }
    // The walk would stop here: the search for the next header begins in the last entry's
    // data, unless they are known whole.
    MoveReadPosition(look == HeaderLook::damaged ? SearchStart(at) : at);
    int64_t limit = salvage.centralAt >= 0 ? salvage.centralAt : INT64_MAX;
    int64_t found = 0;
    if (FindNextLocalHeader(limit, found)) {
        if (found > at) {
            PassOver(at, found - 1);
        }
        return TakeHeader(found);
    }
    // Nothing more. A central directory whose place was not known ends the entries quietly.
    if (look == HeaderLook::damaged) {
        int64_t end = salvage.centralAt >= 0     ? salvage.centralAt
                      : salvage.archiveSize >= 0 ? salvage.archiveSize
                                                 : ReaderOffset();
        if (end > at) {
            PassOver(at, end - 1);
        }
    }
    return EndEntries();
}

void NoteEntryCheck(EntryCheck check, int32_t unread) {
    archiveSalvage.entryCheck = check;
    archiveSalvage.dataUnread = unread;
}
