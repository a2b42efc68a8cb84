// Text255: at most 255 bytes, the rest cut off.
#include "shared/text255.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
    size_t length;
    size_t kept;
};

// The lengths stand on both sides of the limit: 255 bytes fit whole, 256 lose one and 1000 lose
// 745.
const CutCase cutCases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {1000, 255}};

std::string Letters(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Neighbouring letters differ, so a result shifted by one byte fails the comparison, which
        // a run of one letter would hide.
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

}  // namespace

TEST(Text255, KeepsTheFirst255Bytes) {
    for (const CutCase& c : cutCases) {
        SCOPED_TRACE(c.length);
        std::string text = Letters(c.length);
        Text255 assigned(text);
        EXPECT_EQ(assigned.length, c.kept);
        EXPECT_EQ(assigned.View(), text.substr(0, c.kept));

        // The "x" already takes one byte, so of 255 letters only 254 still fit.
        Text255 appended("x");
        appended.Append(text);
        EXPECT_EQ(appended.View(), ("x" + text).substr(0, 255));

        // After 254 letters only the "y" finds room; after 255 nothing of "yz" is kept.
        Text255 joined = Text255(text) + std::string_view("yz");
        EXPECT_EQ(joined.View(), (text.substr(0, 255) + "yz").substr(0, 255));
    }
}

TEST(Text255, AppendsOneCharacterWhileThereIsRoom) {
    Text255 text(Letters(254));
    text.Append('!');
    EXPECT_EQ(text.length, 255);
    EXPECT_EQ(text.Last(), '!');
    // A full text drops the new character instead of overwriting its last one.
    text.Append('?');
    EXPECT_EQ(text.length, 255);
    EXPECT_EQ(text.Last(), '!');
}

TEST(Text255, EmptyTextHasNoLastCharacter) {
    Text255 text;
    EXPECT_TRUE(text.Empty());
    EXPECT_EQ(text.Last(), '\0');
    text.DropLast();
    EXPECT_EQ(text.length, 0);
    text = Text255("ab");
    text.DropLast();
    EXPECT_EQ(text.View(), "a");
    EXPECT_TRUE(Text255("a") == Text255(std::string_view("a")));
    EXPECT_FALSE(Text255("a") == Text255("ab"));
}

TEST(Text255, HoldsAnyByteIncludingNul) {
    // The explicit count of 4 is needed: without it the string would end at the NUL and hold only
    // "a".
    std::string bytes("a\0b\xFF", 4);
    Text255 text(std::string_view(bytes.data(), bytes.size()));
    EXPECT_EQ(text.length, 4);
    EXPECT_EQ(text.View(), bytes);
}
