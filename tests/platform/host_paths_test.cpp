// The cache of directory listings: a listing a caller holds stays as it was read while the
// cache drops it, reads its directory again or learns a create in it.
#include "platform/internal/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform_fixture.h"

namespace {

using Names = std::vector<std::string>;

// The directory's modification time set to `when`, so that the cache sees it change however
// coarse the file system's clock is.
void SetDirectoryTime(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What a listing says, taken apart from it.
struct ListingCopy {
    Names names, shortNames;
    std::string firstOfLongName;
};

// The names in byte order, or their 8.3 names in that order.
Names InByteOrder(DirectoryListing& listing, bool shortNames = false) {
    EnsureShortNames(listing);
    Names names;
    for (uint32_t i : listing.inByteOrder) {
        names.emplace_back(shortNames ? listing.ShortName(i) : listing.Name(i));
    }
    return names;
}

Names NamesOf(DirectoryListing& listing) {
    return InByteOrder(listing);
}

Names ShortNamesOf(DirectoryListing& listing) {
    return InByteOrder(listing, true);
}

ListingCopy CopyOf(DirectoryListing& listing) {
    std::optional<std::string_view> first = FirstNameWithUpper(listing, "LONG NAME.TXT");
    return {NamesOf(listing), ShortNamesOf(listing), first ? std::string(*first) : ""};
}

void ExpectIntact(DirectoryListing& listing, const ListingCopy& copy, const char* after) {
    SCOPED_TRACE(after);
    ListingCopy now = CopyOf(listing);
    EXPECT_EQ(now.names, copy.names);
    EXPECT_EQ(now.shortNames, copy.shortNames);
    EXPECT_EQ(now.firstOfLongName, copy.firstOfLongName);
}

}  // namespace

using DirectoryCache = PlatformTest;

// Directories are named as the platform's own lookups name them, relative to the working
// directory, so that they meet the same cache slots.
TEST_F(DirectoryCache, AHeldListingOutlivesEvictionRefreshAndCreates) {
    dir.Write("held/a.txt", "");
    dir.Write("held/Long Name.txt", "");
    dir.Write("held/long name.txt", "");
    ListingHold listing = ListDirectory("held");
    ASSERT_NE(listing, nullptr);
    const ListingCopy before = CopyOf(*listing);
    ASSERT_EQ(before.names, (Names{"Long Name.txt", "a.txt", "long name.txt"}));
    ASSERT_EQ(before.shortNames, (Names{"LONGNA~1.TXT", "A.TXT", "LONGNA~2.TXT"}));
    ASSERT_EQ(before.firstOfLongName, "Long Name.txt");
    const char* firstName = listing->namePool.data();

    // Sixteen directories are kept: after fifteen others it is still the cached listing, and
    // sixteen more push it out.
    auto listOthers = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            std::string other = "other" + std::to_string(i);
            dir.Write(other + "/f" + std::to_string(i) + " with a long name", "");
            ListingHold otherListing = ListDirectory(other);
            ASSERT_NE(otherListing, nullptr);
            EnsureShortNames(*otherListing);
        }
    };
    listOthers(0, 15);
    EXPECT_EQ(ListDirectory("held"), listing);
    listOthers(15, 40);
    EXPECT_EQ(listing->namePool.data(), firstName);
    ExpectIntact(*listing, before, "pushed out of the cache");
    ListingHold reread = ListDirectory("held");
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread, listing) << "read again after it was pushed out";
    ExpectIntact(*reread, before, "read again");

    // The directory changes: the cache reads it into a new listing, the held ones stay.
    dir.Write("held/B.TXT", "");
    SetDirectoryTime(dir.PathOf("held"), 1000000000);
    ListingHold refreshed = ListDirectory("held");
    ASSERT_NE(refreshed, nullptr);
    EXPECT_NE(refreshed, reread);
    EXPECT_EQ(NamesOf(*refreshed), (Names{"B.TXT", "Long Name.txt", "a.txt", "long name.txt"}));
    ExpectIntact(*listing, before, "a refresh");
    ExpectIntact(*reread, before, "a refresh");

    // A create of the platform's own goes into the cache's listing, not into one held.
    FileHandle handle = 0;
    ASSERT_EQ(CreateFile("HELD\\C.TXT", handle), 0);
    ASSERT_EQ(CloseFile(handle), 0);
    ListingHold created = ListDirectory("held");
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created, refreshed);
    EXPECT_EQ(NamesOf(*created),
              (Names{"B.TXT", "C.TXT", "Long Name.txt", "a.txt", "long name.txt"}));
    EXPECT_EQ(NamesOf(*refreshed), (Names{"B.TXT", "Long Name.txt", "a.txt", "long name.txt"}));
    EXPECT_EQ(listing->namePool.data(), firstName);
    ExpectIntact(*listing, before, "a create");

    // Forgetting the cache takes nothing from a holder either.
    ForgetDirectoryCache();
    ExpectIntact(*listing, before, "the cache forgotten");
    EXPECT_TRUE(FirstNameWithUpper(*created, "C.TXT").has_value());
}

// With nobody holding it, a create is learnt in place: the cache keeps its listing and does
// not read the directory again.
TEST_F(DirectoryCache, LearnsTheCreatesOfThePlatformInPlace) {
    dir.Write("out/A.TXT", "");
    const DirectoryListing* cached = ListDirectory("out").Get();
    ASSERT_NE(cached, nullptr);
    for (const char* name : {"OUT\\C.TXT", "OUT\\B.TXT"}) {
        FileHandle handle = 0;
        ASSERT_EQ(CreateFile(name, handle), 0);
        ASSERT_EQ(CloseFile(handle), 0);
    }
    ListingHold listing = ListDirectory("out");
    EXPECT_EQ(listing.Get(), cached);
    EXPECT_EQ(NamesOf(*listing), (Names{"A.TXT", "B.TXT", "C.TXT"}));
}

// Creates in any order go into the cached listing as they come, whatever its size: the table
// of upper-cased forms grows, each name is found regardless of case, a create that replaces a
// file keeps the listing too, and the 8.3 names come out as a fresh reading gives them.
TEST_F(DirectoryCache, ManyCreatesInAnyOrderAreLearntWithoutAReading) {
    dir.Write("many/Seed.txt", "");
    const DirectoryListing* cached = ListDirectory("many").Get();
    ASSERT_NE(cached, nullptr);
    std::vector<std::string> names;
    for (int i = 3000; i > 0; --i) {
        names.push_back("file " + std::to_string(i) + ".txt");  // descending, long names
    }
    for (int i = 0; i < 500; ++i) {
        names.push_back("F" + std::to_string((i * 7919) % 500) + ".TXT");  // scattered
    }
    names.push_back("SEED.TXT");  // replaces Seed.txt, found regardless of case
    for (const std::string& name : names) {
        FileHandle handle = 0;
        ASSERT_EQ(CreateFile("MANY\\" + name, handle), 0) << name;
        ASSERT_EQ(CloseFile(handle), 0);
    }
    ListingHold listing = ListDirectory("many");
    EXPECT_EQ(listing.Get(), cached) << "learnt in place, never read again";
    EXPECT_EQ(listing->Count(), names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(FirstNameWithUpper(*listing, UpperAscii(name)),
                  std::optional<std::string_view>(name == "SEED.TXT" ? "Seed.txt" : name));
    }
    Names learnt = ShortNamesOf(*listing);
    ForgetDirectoryCache();
    ListingHold reread = ListDirectory("many");
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread.Get(), cached);
    EXPECT_EQ(NamesOf(*reread), NamesOf(*listing));
    EXPECT_EQ(ShortNamesOf(*reread), learnt);
}
