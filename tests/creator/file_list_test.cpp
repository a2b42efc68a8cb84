// The file list: strict byte order of names, a later find replacing an earlier one, the
// archive itself left out, and a node per block until memory runs out.
#include "creator/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "creator/creator_settings.h"
#include "creator/stops.h"
#include "creator_fixture.h"
#include "shared/filename.h"
#include "support/expect_stop.h"

namespace {

FoundEntry Found(std::string name, int32_t size = 0, uint16_t date = 0x21, uint16_t time = 0) {
    FoundEntry found;
    found.name = std::move(name);
    found.size = size;
    found.date = date;
    found.time = time;
    return found;
}

// Follows only the next links from first, so it proves the order and the linking but says nothing
// about last or nodeCount; tests that care about those check them separately.
std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const FileNode* node = fileList.first; node != nullptr; node = node->next) {
        names.emplace_back(node->FileName());
    }
    return names;
}

// One list built from scratch: names go in as inserted gives them, and expected is the list from
// first to last. It must not be empty, since the test reads expected.back().
struct OrderCase {
    std::string name;
    std::vector<std::string> inserted;
    std::vector<std::string> expected;
};

// The bytes behind the less obvious rows: '.' is 0x2E and '1' is 0x31, so A.TXT precedes A1.TXT;
// '_' is 0x5F, just after 'Z' at 0x5A. As a signed char 0xC4 would be -60 and come before both.
const OrderCase orderCases[] = {
    {"the dot comes before a digit", {"A1.TXT", "B.DAT", "A.TXT"}, {"A.TXT", "A1.TXT", "B.DAT"}},
    {"a prefix comes first", {"AB", "A", "ABC"}, {"A", "AB", "ABC"}},
    {"sorted input", {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
    {"reversed input", {"D", "C", "B", "A"}, {"A", "B", "C", "D"}},
    {"equal names give one node", {"X.TXT", "A.TXT", "X.TXT", "X.TXT"}, {"A.TXT", "X.TXT"}},
    {"bytes compare unsigned", {"\xC4.TXT", "Z.TXT", "_.TXT"}, {"Z.TXT", "_.TXT", "\xC4.TXT"}},
    {"into the middle", {"A", "E", "C", "B", "D"}, {"A", "B", "C", "D", "E"}},
};

}  // namespace

class FileListTest : public CreatorTest {};

TEST_F(FileListTest, NamesStandInStrictByteOrder) {
    for (const OrderCase& c : orderCases) {
        SCOPED_TRACE(c.name);
        // The list is global, so without a reset the nodes of one case would still stand in the
        // next.
        ResetCreatorMachine();
        for (const std::string& name : c.inserted) {
            InsertFileNode("", Found(name));
        }
        EXPECT_EQ(ListedNames(), c.expected);
        // A repeated name must not raise the count: X, A, X, X makes four inserts but two nodes.
        EXPECT_EQ(fileList.nodeCount, c.expected.size());
        // An insert at the front or in the middle must leave last alone, and one at the end must
        // move it; the reversed and the sorted case cover both.
        ASSERT_NE(fileList.last, nullptr);
        EXPECT_EQ(fileList.last->FileName(), c.expected.back());
    }
}

// The expected order is std::string's own: its characters compare as unsigned char, which
// is the byte order the list keeps, bytes above 127 included.
TEST_F(FileListTest, ManyNamesInAnyOrderComeOutSorted) {
    const std::string firsts[] = {"F", "_", "\xC4", "0", "\xE9X"};
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i) {
        // 7919 shares no factor with 100000, so the 4000 numbers all differ. They are not padded,
        // so names vary in length and digits meet dots: i = 13 gives 102947 % 100000 = 2947 and
        // the name 02947.DAT.
        names.push_back(firsts[i % 5] + std::to_string(i * 7919 % 100000) + ".DAT");
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // The list merges equal names into one node, so a duplicate here would make the comparison
    // below fail although the list was right.
    ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "names differ";
    std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
    std::vector<std::string> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    // Sorted input appends at the end each time, reversed input inserts at the front, and the
    // shuffled one lands mostly in between. The fixed seed keeps a failure repeatable.
    for (const std::vector<std::string>* order : {&sorted, &reversed, &shuffled}) {
        ResetCreatorMachine();
        for (const std::string& name : *order) {
            InsertFileNode("", Found(name));
        }
        EXPECT_EQ(ListedNames(), sorted);
    }
}

TEST_F(FileListTest, ALaterFindReplacesAnEarlierOne) {
    InsertFileNode("A:\\", Found("README.TXT", 10, 0x1234, 0x0101));
    InsertFileNode("A:\\", Found("OTHER.TXT", 5));
    InsertFileNode("B:\\", Found("README.TXT", 20, 0x5678, 0x0202));
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"OTHER.TXT", "README.TXT"}));
    // 'O' sorts before 'R', so README.TXT is the second node; the assertion above guarantees that
    // it exists. Directory, size, date and time must all come from the B: find, with no mixture of
    // the two.
    const FileNode& node = *fileList.first->next;
    EXPECT_EQ(node.DirPath(), "B:\\");
    EXPECT_EQ(node.fileSize, 20);
    EXPECT_EQ(node.fileDate, 0x5678);
    EXPECT_EQ(node.fileTime, 0x0202);
}

// Where each file stands is kept beside the list, one per node: a later find of the same
// file is no loss, one of another file under the name is noted; a find that could not be
// located proves nothing either way.
TEST_F(FileListTest, ALaterFindOfAnotherFileUnderTheNameIsNoted) {
    // first and again spell the path differently but agree in both numbers, while other differs in
    // its last number. The flag must therefore follow the numbers and not the spelling of the
    // path.
    const HostFile first{"a/readme.txt", 1, 10};
    const HostFile again{"A/./readme.txt", 1, 10};
    const HostFile other{"b/readme.txt", 1, 11};
    InsertFileNode("A\\", Found("README.TXT"), &first);
    InsertFileNode("A\\", Found("OTHER.TXT"));
    InsertFileNode(".\\A\\", Found("README.TXT"), &again);
    EXPECT_FALSE(creatorStatus.nameShared);
    // No host file is passed here, which stands for a find that could not be located.
    InsertFileNode("C:\\", Found("README.TXT"));
    EXPECT_FALSE(creatorStatus.nameShared);
    // Gives the node a located file again, so that the next insert compares two known files and
    // not a known one with the unlocated find.
    InsertFileNode("A\\", Found("README.TXT"), &first);
    InsertFileNode("B\\", Found("README.TXT"), &other);
    EXPECT_TRUE(creatorStatus.nameShared);
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"OTHER.TXT", "README.TXT"}));
    // OTHER.TXT was inserted without a host file and so has no entry. The map is keyed by node,
    // and README.TXT, the last node, holds the file of its latest find.
    ASSERT_EQ(fileList.hostFiles.size(), 1u) << "the README node's file alone";
    EXPECT_EQ(fileList.hostFiles.at(fileList.last).hostPath, "b/readme.txt");
}

// A node keeps the first 64 characters of its directory, and opens its file through the
// whole directory of the filespec that found it, as typed.
TEST_F(FileListTest, ADirectoryBeyond64CharactersIsOpenedThroughItsFilespec) {
    // 63 letters and the backslash make exactly 64 characters, the longest directory a node holds
    // whole; the x in front makes 65, one too many.
    std::string dir64(63, 'D');
    dir64 += '\\';
    std::string dir65 = "x" + dir64;
    creatorSettings.fileSpecs[0] = Text255(dir64 + "*.*");
    creatorSettings.fileSpecs[1] = Text255(dir65 + "b.txt");
    creatorSettings.fileSpecCount = 2;
    InsertFileNode(Text255(dir64), Found("A.TXT"), nullptr, 0);
    // The last argument is the index of the filespec that made the find. The directory goes in
    // upper case, yet the path expected below starts with the small x, so it can only come from
    // fileSpecs[1]; the file name still comes from the node, B.TXT and not b.txt.
    InsertFileNode(UpperText(Text255(dir65)), Found("B.TXT"), nullptr, 1);
    EXPECT_EQ(fileList.first->DirPath(), dir64);
    EXPECT_EQ(InputPathOf(*fileList.first), dir64 + "A.TXT");
    EXPECT_EQ(fileList.first->next->DirPath().size(), 64u);
    EXPECT_EQ(InputPathOf(*fileList.first->next), dir65 + "B.TXT");
}

TEST_F(FileListTest, SearchesListEachFileOnceWithoutTheArchive) {
    dir.Write("B.TXT", "b");
    dir.Write("A.TXT", "a");
    dir.Write("C.DAT", "c");
    dir.Write("ARC.ZEK", "old archive");
    dir.Write("sub/D.TXT", "dd");
    // Both links lead to the archive under names of their own, and *.* matches them, so comparing
    // names alone would list them.
    ASSERT_EQ(link(dir.PathOf("ARC.ZEK").c_str(), dir.PathOf("HARD.LNK").c_str()), 0);
    ASSERT_EQ(symlink("ARC.ZEK", dir.PathOf("SOFT.LNK").c_str()), 0);
    creatorSettings.archiveName = "ARC.ZEK";
    creatorSettings.fileSpecs[0] = "*.*";
    // Finds A.TXT and B.TXT a second time, which must not add nodes.
    creatorSettings.fileSpecs[1] = "*.TXT";
    creatorSettings.fileSpecs[2] = "sub\\*.txt";
    creatorSettings.fileSpecCount = 3;
    BuildFileList();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "D.TXT"}));
    const FileNode* d = fileList.last;
    EXPECT_EQ(d->DirPath(), "SUB\\");
    EXPECT_EQ(d->fileSize, 2);
    EXPECT_EQ(fileList.first->DirPath(), "");
}

TEST_F(FileListTest, TheArchiveIsLeftOutWhateverTheDirectorySpelling) {
    dir.Write("ARC.ZEK", "old");
    dir.Write("A.TXT", "a");
    std::string dosPath = dir.Path();
    std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
    std::string folder = dosPath.substr(dosPath.rfind('\\') + 1);
    // Five spellings of the same directory: none, the dot, the full path, the full path with a
    // drive, and up to the parent and down again. The archive name is in lower case while the file
    // is not, so a plain comparison of paths would miss it.
    const std::string fileSpecs[] = {"*.*", ".\\*.*", dosPath + "\\*.*", "C:" + dosPath + "\\*.*",
                                     "..\\" + folder + "\\*.*"};
    for (const std::string& fileSpec : fileSpecs) {
        SCOPED_TRACE(fileSpec);
        ResetCreatorMachine();
        creatorSettings.archiveName = "arc.zek";
        creatorSettings.fileSpecs[0] = Text255(fileSpec);
        creatorSettings.fileSpecCount = 1;
        BuildFileList();
        EXPECT_EQ(ListedNames(), std::vector<std::string>{"A.TXT"});
    }
}

TEST_F(FileListTest, HiddenFilesAreListedDirectoriesAndDevicesNot) {
    dir.Write(".hidden", "h");
    dir.Write("PLAIN.TXT", "p");
    dir.MakeDir("SUBDIR");
    ASSERT_EQ(symlink("/dev/null", dir.PathOf("DEVICE").c_str()), 0);
    creatorSettings.archiveName = "ARC.ZEK";
    creatorSettings.fileSpecs[0] = "*.*";
    creatorSettings.fileSpecCount = 1;
    BuildFileList();
    std::vector<std::string> names = ListedNames();
    // The indexing below needs two entries. The alias is checked only for its '~', not for its
    // exact text, and must sort before PLAIN.TXT.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "PLAIN.TXT");
    EXPECT_NE(names[0].find('~'), std::string::npos) << names[0] << ": the 8.3 alias";
}

TEST_F(FileListTest, RunningOutOfNodesHalts) {
    // A node takes 7 paragraphs, so F0, F1 and F2 fill the arena and F3 finds no room; the loop
    // runs to 10 only to be sure of passing that point.
    SetArenaParagraphs(7 * 3);
    EXPECT_TRUE(StopsWith(
        [] {
            for (int i = 0; i < 10; ++i) {
                InsertFileNode("", Found("F" + std::to_string(i)));
            }
        },
        128,
        "\r\n\r\nVoravi.Exe\r\n   Error: Not enough memory to process all filenames!\r\n"
        "   Program halted\r\n\r\n\r\n"));
}

// Filespecs each in a folder of its own: what the list holds after BuildFileList, each node
// as "name in directory part, size".
TEST_F(FileListTest, FilespecsFindTheirFiles) {
    struct FindCase {
        std::string name;
        std::map<std::string, std::string> files;
        std::vector<Text255> fileSpecs;
        std::vector<std::string> expected;
    };
    // The size shows whose data won: "from b, longer" has 14 characters, "from a" only 6. For
    // c:*.* the directory part is C: with no backslash added.
    const FindCase cases[] = {
        {"the later filespec's file replaces the earlier one",
         {{"a/README.TXT", "from a"}, {"b/README.TXT", "from b, longer"}},
         {"a\\*.*", "b\\readme.txt"},
         {"README.TXT in B\\, 14"}},
        {"a drive alone is the directory part", {{"A.TXT", "a"}}, {"c:*.*"}, {"A.TXT in C:, 1"}},
        {"filespecs that find nothing add nothing",
         {{"A.TXT", "a"}},
         {"*.DOC", "MISSING\\*.*", "Q:*.*"},
         {}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        folder.WriteAll(c.files);
        // Declared after folder and so destroyed before it: the test is out of the directory by
        // the time that is removed.
        ScopedChdir into(folder.Path());
        ResetCreatorMachine();
        creatorSettings.archiveName = "ARC.ZEK";
        for (const Text255& fileSpec : c.fileSpecs) {
            // Relies on the reset above leaving the count at 0, so that each case fills the
            // filespecs from the first slot.
            creatorSettings.fileSpecs[creatorSettings.fileSpecCount++] = fileSpec;
        }
        BuildFileList();
        std::vector<std::string> listed;
        for (const FileNode* node = fileList.first; node != nullptr; node = node->next) {
            listed.push_back(std::string(node->FileName()) + " in " + std::string(node->DirPath()) +
                             ", " + std::to_string(node->fileSize));
        }
        EXPECT_EQ(listed, c.expected);
    }
}
