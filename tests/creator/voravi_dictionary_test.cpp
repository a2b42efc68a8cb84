// The Voravi dictionary against a plain model of its child lists: each node's children in the
// order they were added, a lookup the first of them with the byte, a partial clear freeing every
// code without children and handing the freed codes out lowest first; on small trees made by
// hand and on long random runs of additions and clears, duplicates included.
#include "creator/shrink/voravi_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "creator_fixture.h"

namespace {

struct ModelNode {
    int16_t parent;
    uint8_t byte;
};

// The dictionary as lists and a queue of free codes, written from its rules alone.
class ListModel {
public:
    ListModel() {
        for (uint16_t code = 257; code < 8192; ++code) {
            free_.push_back(code);
        }
    }
    // The code AddEntry hands out, or 0 when none is left.
    uint16_t Add(int16_t parent, uint8_t byte) {
        if (free_.empty()) {
            return 0;
        }
        uint16_t code = free_.front();
        free_.pop_front();
        nodes_[code] = {parent, byte};
        lists_[parent].push_back(code);
        return code;
    }
    int16_t First(int16_t parent, uint8_t byte) const {
        auto list = lists_.find(parent);
        if (list != lists_.end()) {
            for (uint16_t code : list->second) {
                if (nodes_.at(code).byte == byte) {
                    return static_cast<int16_t>(code);
                }
            }
        }
        return -1;
    }
    // Every code without children goes, all chosen before any goes; only they are free then.
    std::vector<uint16_t> Clear() {
        std::vector<uint16_t> leaves;
        for (const auto& [code, node] : nodes_) {
            auto list = lists_.find(static_cast<int16_t>(code));
            if (list == lists_.end() || list->second.empty()) {
                leaves.push_back(code);
            }
        }
        for (uint16_t leaf : leaves) {
            std::vector<uint16_t>& list = lists_[nodes_.at(leaf).parent];
            list.erase(std::find(list.begin(), list.end(), leaf));
            nodes_.erase(leaf);
        }
        free_.assign(leaves.begin(), leaves.end());
        return leaves;
    }
    const std::map<uint16_t, ModelNode>& Nodes() const { return nodes_; }
    const std::deque<uint16_t>& Free() const { return free_; }
    size_t ChildCount(int16_t code) const {
        auto list = lists_.find(code);
        return list == lists_.end() ? 0 : list->second.size();
    }

private:
    std::map<uint16_t, ModelNode> nodes_;
    std::map<int16_t, std::vector<uint16_t>> lists_;
    std::deque<uint16_t> free_;
};

// Both sides of AddEntry and PartialClear at once.
class Both {
public:
    Both() = default;
    uint16_t Add(int16_t parent, uint8_t byte) {
        AddEntry(parent, byte);
        return model.Add(parent, byte);
    }
    std::vector<uint16_t> Clear() {
        PartialClear();
        return model.Clear();
    }
    ListModel model;
};

// The dictionary's fields, its free list and every lookup of a pair in use, and of a few
// pairs not in use, as the model has them.
void ExpectMatches(const ListModel& model) {
    const VoraviNodes& nodes = voraviTables.nodes;
    for (int16_t code = 0; code < 8192; ++code) {
        auto node = model.Nodes().find(static_cast<uint16_t>(code));
        int16_t parent = node == model.Nodes().end() ? int16_t{-1} : node->second.parent;
        ASSERT_EQ(nodes.parentCode[code], parent) << "code " << code;
        if (parent != -1) {
            ASSERT_EQ(nodes.suffixByte[code], node->second.byte) << "code " << code;
        }
        if (code < 256 || parent != -1) {
            ASSERT_EQ(nodes.childCount[code], model.ChildCount(code)) << "code " << code;
        }
    }
    std::vector<uint16_t> free;
    for (uint32_t p = voraviTables.nextFreeIndex; p < 8192; ++p) {
        free.push_back(voraviTables.freeCodes[p - 257]);
    }
    ASSERT_EQ(free, std::vector<uint16_t>(model.Free().begin(), model.Free().end()));
    if (!model.Free().empty()) {
        EXPECT_FALSE(voraviTables.tableFull);
    }
    std::set<std::pair<int16_t, uint8_t>> keys;
    for (const auto& [code, node] : model.Nodes()) {
        keys.insert({node.parent, node.byte});
        keys.insert({node.parent, static_cast<uint8_t>(node.byte + 1)});
        keys.insert({static_cast<int16_t>(code), node.byte});
    }
    for (const auto& [parent, byte] : keys) {
        ASSERT_EQ(FindChild(parent, byte), model.First(parent, byte))
            << "parent " << parent << ", byte " << int{byte};
    }
}

struct Step {
    int16_t parent;  // -1: a partial clear
    uint8_t byte;
};
constexpr Step clear = {-1, 0};

struct BuildCase {
    std::string name;
    std::vector<Step> steps;  // additions hand out 257, 258, ... until the first clear
};

// A root with a child for every byte, in falling byte order, then duplicates behind the first
// ones; a node with duplicates among its children; one child that outlives the clear.
std::vector<Step> WideListsWithDuplicates() {
    std::vector<Step> steps;
    for (uint32_t b = 0; b < 256; ++b) {
        steps.push_back({7, static_cast<uint8_t>(255 - b)});
    }
    for (uint32_t b = 0; b < 40; ++b) {
        steps.push_back({7, static_cast<uint8_t>(b * 3)});
    }
    for (uint32_t b = 0; b < 20; ++b) {
        steps.push_back({300, static_cast<uint8_t>(b % 7)});
    }
    steps.push_back({257, 'x'});
    steps.push_back(clear);
    return steps;
}

std::vector<BuildCase> BuildCases() {
    return {
        {"one leaf under a root", {{65, 'B'}, clear}},
        {"a chain keeps all but its end", {{65, 'A'}, {257, 'A'}, {258, 'A'}, clear}},
        {"siblings: leaves between parents",
         {{65, 'A'}, {65, 'B'}, {65, 'C'}, {257, 'X'}, {259, 'Y'}, {261, 'Z'}, clear}},
        {"leaves first and last on a list", {{0, 1}, {0, 2}, {0, 3}, {258, 4}, clear}},
        {"wide and deep", {{1, 1}, {1, 2}, {257, 3}, {257, 4}, {259, 5}, {261, 6}, {2, 7}, clear}},
        {"children in the order added", {{65, 'C'}, {65, 'A'}, {65, 'B'}}},
        {"a node that loses its last child stays until the next clear",
         {{7, 'a'}, {257, 'b'}, {258, 'c'}, clear, clear, clear, clear}},
        // 259 has the byte of 257 and stays hidden behind it while 257 is on the list.
        {"a duplicate is found after the older child only",
         {{65, 'A'}, {257, 'x'}, {65, 'A'}, clear}},
        {"a duplicate with a child outlives the older one and is found then",
         {{65, 'A'}, {65, 'A'}, {258, 'x'}, clear}},
        {"of three duplicates the oldest that stays is found",
         {{65, 'A'}, {65, 'A'}, {65, 'A'}, {258, 'x'}, {259, 'y'}, clear, {65, 'A'}, clear, clear}},
        // After two clears the older 'A' under 65 is 261, the one added later 257; both outlive
        // the third clear, and 261 is still the one found.
        {"an older duplicate with the higher code stays the one found",
         {{65, 'B'},
          {65, 'C'},
          {258, 'x'},
          {65, 'D'},
          {260, 'y'},
          {70, 'z'},
          clear,
          {65, 'E'},
          {66, 'q'},
          {65, 'A'},
          {261, 'k'},
          clear,
          {65, 'A'},
          {257, 'm'},
          {261, 'n'},
          clear}},
        {"freed codes come back lowest first",
         {{3, 3}, {3, 4}, {258, 5}, {3, 6}, clear, {3, 9}, {3, 10}, {3, 11}, {257, 1}, clear}},
        {"a root with every byte, duplicates, a node's list with duplicates",
         WideListsWithDuplicates()},
    };
}

}  // namespace

class VoraviDictionaryTest : public CreatorTest {};

TEST_F(VoraviDictionaryTest, SmallTreesMatchTheModelOfLists) {
    for (const BuildCase& c : BuildCases()) {
        SCOPED_TRACE(c.name);
        BeginStream();
        Both both;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.steps[i].parent == -1) {
                both.Clear();
            } else {
                both.Add(c.steps[i].parent, c.steps[i].byte);
            }
            ExpectMatches(both.model);
        }
    }
}

// Strings picked from a small alphabet, as the compressor would extend them, with now and then
// a pair added again without a lookup, as the entry after a clear is; the table fills, clears
// and fills again many times, and after every clear the dictionary is the model's.
TEST_F(VoraviDictionaryTest, LongRunsOfAdditionsAndClearsMatchTheModel) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        BeginStream();
        Both both;
        std::mt19937 random(seed);
        std::vector<int16_t> inUse;
        size_t clears = 0;
        while (clears < 12) {
            if (voraviTables.tableFull) {
                both.Clear();
                ++clears;
                ASSERT_NO_FATAL_FAILURE(ExpectMatches(both.model));
                inUse.clear();
                for (const auto& [code, node] : both.model.Nodes()) {
                    inUse.push_back(static_cast<int16_t>(code));
                }
            }
            int16_t parent = random() % 3 == 0 || inUse.empty() ? static_cast<int16_t>(random() % 6)
                                                                : inUse[random() % inUse.size()];
            uint8_t byte = static_cast<uint8_t>(random() % (seed * 3));
            if (random() % 5 != 0 && FindChild(parent, byte) != -1) {
                continue;  // the compressor adds a pair only once it is not found
            }
            inUse.push_back(static_cast<int16_t>(both.Add(parent, byte)));
        }
    }
}
