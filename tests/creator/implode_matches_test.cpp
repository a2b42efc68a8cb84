// The copies the match finder reports: real, as long as the bytes allow, within the window,
// of rising length and distance, the same whichever earlier positions were searched, and
// found across the buffer's moves and the tables' new bases; and the quick search of the
// counting pass.
#include "creator/implode/implode_matches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "creator_fixture.h"

namespace {

struct Search {
    int32_t position;
    std::vector<MatchCandidate> found;
    uint16_t pairDistance;
    uint16_t lengthLimit;
};

// Feeds the bytes in blocks of `block` as the encoder does, taking each position once it has
// its 321 bytes ahead or the input has ended; `searched` says which ones are searched.
std::vector<Search> RunFinder(const std::string& data, size_t block,
                              const std::function<bool(int32_t)>& searched) {
    ResetMatchFinder(implodeChainLimitMax, /*keepPairs=*/true);
    MatchFinder& finder = matchFinder;
    std::vector<Search> searches;
    int32_t next = 0;
    auto step = [&](int32_t end) {
        for (; next < end; ++next) {
            if (!searched(next)) {
                InsertPosition(next);
                continue;
            }
            FindMatches(next);
            const MatchesFound& found = finder.last;
            searches.push_back({next,
                                {found.found.begin(), found.found.begin() + found.foundCount},
                                found.pairDistance,
                                found.lengthLimit});
        }
    };
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t at = 0;
    while (at < data.size()) {
        uint32_t count = static_cast<uint32_t>(std::min(block, data.size() - at));
        uint32_t taken = AppendMatchInput(bytes + at, count, next - implodeLargeWindow);
        at += taken;
        step(finder.bufferEnd - implodeLongestCopy);
    }
    finder.inputEnded = true;
    step(finder.bufferEnd);
    return searches;
}

std::vector<Search> SearchEverywhere(const std::string& data, size_t block = 10240) {
    return RunFinder(data, block, [](int32_t) { return true; });
}

// Bytes that repeat little, with copies of earlier stretches planted among them.
std::string Planted(size_t size, uint32_t seed) {
    std::string data = VariedBytes(size, seed);
    for (size_t at = 9000; at + 400 < size; at += 1500) {
        seed = seed * 1103515245u + 12345u;
        size_t distance = 1 + (seed >> 8) % 9000;  // some out of the window's reach
        size_t length = 2 + (seed >> 3) % 330;
        for (size_t i = 0; i < length; ++i) {
            data[at + i] = data[at + i - distance];
        }
    }
    return data;
}

std::string Words(size_t count, uint32_t seed) {
    const char* words[] = {"the ",   "archive ",  "of ",    "a ",   "disk ", "that ", "DOS ",
                           "reads ", "imploded ", "files ", "\r\n", "zip ",  "and "};
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 13];
    }
    return text;
}

// The longest copy at `position` from 1..8192 back, by looking at every distance.
uint16_t LongestByHand(const std::string& data, size_t position, uint16_t limit) {
    uint16_t best = 0;
    for (size_t distance = 1; distance <= implodeLargeWindow && distance <= position; ++distance) {
        uint16_t length = 0;
        while (length < limit && data[position + length] == data[position + length - distance]) {
            ++length;
        }
        best = std::max(best, length);
    }
    return best;
}

class MatchFinderTest : public CreatorTest {
protected:
    MatchFinderTest() { EXPECT_TRUE(AllocMatchFinderTables()); }
    ~MatchFinderTest() override { FreeMatchFinderTables(); }
};

}  // namespace

TEST_F(MatchFinderTest, EveryCopyIsRealAsLongAsTheBytesAllowAndInTheWindow) {
    const std::string inputs[] = {Words(30000, 1), Planted(120000, 2), std::string(5000, 'a'),
                                  Words(500, 3) + std::string(700, '\0') + Words(500, 4)};
    for (const std::string& data : inputs) {
        SCOPED_TRACE(data.size());
        for (const Search& s : SearchEverywhere(data)) {
            size_t p = static_cast<size_t>(s.position);
            ASSERT_EQ(s.lengthLimit, std::min<size_t>(implodeLongestCopy, data.size() - p));
            for (size_t i = 0; i < s.found.size(); ++i) {
                const MatchCandidate& copy = s.found[i];
                ASSERT_GE(copy.distance, 1);
                ASSERT_LE(copy.distance, implodeLargeWindow);
                ASSERT_LE(copy.distance, p);
                ASSERT_GE(copy.length, 3);
                ASSERT_LE(copy.length, s.lengthLimit);
                ASSERT_EQ(data.compare(p, copy.length, data, p - copy.distance, copy.length), 0)
                    << "at " << p;
                ASSERT_TRUE(copy.length == s.lengthLimit ||
                            data[p + copy.length] != data[p + copy.length - copy.distance])
                    << "a copy goes as far as the bytes agree, at " << p;
                if (i > 0) {
                    ASSERT_GT(copy.length, s.found[i - 1].length);
                    ASSERT_GT(copy.distance, s.found[i - 1].distance);
                }
            }
            if (s.pairDistance != 0) {
                ASSERT_LE(s.pairDistance, implodeSmallWindow);
                ASSERT_LE(s.pairDistance, p);
                ASSERT_EQ(data.compare(p, 2, data, p - s.pairDistance, 2), 0) << "at " << p;
            }
        }
    }
}

// Where copies are few the chains are short, and the longest copy is the one found.
TEST_F(MatchFinderTest, FindsTheLongestCopyWhereCopiesAreFew) {
    std::string data = Planted(60000, 5);
    size_t checked = 0;
    for (const Search& s : SearchEverywhere(data)) {
        if (s.position % 3 != 0) {
            continue;  // a sample is enough
        }
        uint16_t longest = s.found.empty() ? 0 : s.found.back().length;
        uint16_t byHand = LongestByHand(data, static_cast<size_t>(s.position), s.lengthLimit);
        // Three and four bytes come from tables that keep the newest position per hash, as far
        // as that one goes; six bytes and more from the chains, whose search stops at the
        // first copy of implodeNiceLength.
        if (byHand >= implodeNiceLength) {
            ASSERT_GE(longest, implodeNiceLength) << "at " << s.position;
            ++checked;
        } else if (byHand >= chainHashedBytes) {
            ASSERT_EQ(longest, byHand) << "at " << s.position;
            ++checked;
        } else if (byHand >= 4) {
            ASSERT_GE(longest, 4) << "at " << s.position;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000u);
}

TEST_F(MatchFinderTest, ResultsDoNotDependOnWhichEarlierPositionsWereSearched) {
    std::string data = Words(40000, 6) + Planted(50000, 7);
    std::vector<Search> all = SearchEverywhere(data, 777);
    std::vector<Search> some =
        RunFinder(data, 10240, [](int32_t position) { return position % 5 == 0; });
    size_t j = 0;
    for (const Search& s : all) {
        if (s.position % 5 != 0) {
            continue;
        }
        ASSERT_LT(j, some.size());
        const Search& t = some[j++];
        ASSERT_EQ(t.position, s.position);
        ASSERT_EQ(t.found.size(), s.found.size()) << "at " << s.position;
        for (size_t i = 0; i < s.found.size(); ++i) {
            ASSERT_EQ(t.found[i].length, s.found[i].length) << "at " << s.position;
            ASSERT_EQ(t.found[i].distance, s.found[i].distance) << "at " << s.position;
        }
        ASSERT_EQ(t.pairDistance, s.pairDistance) << "at " << s.position;
    }
    EXPECT_EQ(j, some.size());
}

// A stretch repeated 8192 bytes later is in reach, one 8193 bytes later is not; both stand
// past 65536 bytes, after the buffer has moved and the tables have taken new bases.
TEST_F(MatchFinderTest, TheWindowEndsAt8192BytesBackAcrossBufferMovesAndNewBases) {
    std::string data = VariedBytes(200000, 8);
    data.replace(150000, 100, data, 150000 - 8192, 100);
    data.replace(180000, 100, data, 180000 - 8193, 100);
    bool reached = false;
    for (const Search& s : SearchEverywhere(data)) {
        if (s.position == 150000) {
            ASSERT_FALSE(s.found.empty());
            EXPECT_EQ(s.found.back().distance, 8192);
            EXPECT_EQ(s.found.back().length, 100);
            reached = true;
        }
        if (s.position >= 180000 && s.position < 180100) {
            for (const MatchCandidate& copy : s.found) {
                EXPECT_NE(copy.distance, 8193);
            }
        }
    }
    EXPECT_TRUE(reached);
}

TEST_F(MatchFinderTest, TheLastPositionsOfTheFileHaveShorterLimits) {
    std::string data = "abcabcabcab";
    std::vector<Search> searches = SearchEverywhere(data);
    ASSERT_EQ(searches.size(), data.size());
    EXPECT_EQ(searches[3].lengthLimit, 8);
    ASSERT_EQ(searches[3].found.size(), 1u);
    EXPECT_EQ(searches[3].found[0].length, 8);  // "abcabcab" from 3 back
    EXPECT_EQ(searches[3].found[0].distance, 3);
    EXPECT_EQ(searches[9].lengthLimit, 2);
    EXPECT_TRUE(searches[9].found.empty());
    EXPECT_EQ(searches[9].pairDistance, 3);
    EXPECT_EQ(searches[10].lengthLimit, 1);
    EXPECT_EQ(searches[10].pairDistance, 0);
}
