// The command tail: host arguments split again at bytes of 20h or below, "/" turned into "\".
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct WordsCase {
    std::vector<std::string> args;  // after the program's name
    std::vector<std::string> expected;
};

const WordsCase wordsCases[] = {
    {{}, {}},
    {{"ARC.ZEK"}, {"ARC.ZEK"}},
    {{"/srv/old.zip", "out/", "doc/*.txt"}, {"\\srv\\old.zip", "out\\", "doc\\*.txt"}},
    {{"a b\tc"}, {"a", "b", "c"}},  // no quoting: a blank inside an argument splits it
    {{"", "  ", "x"}, {"x"}},       // nothing but separators gives no word
    {{" lead", "trail "}, {"lead", "trail"}},
    {{"d\x01"
      "e\x1f"
      "f\x7f"},
     {"d", "e", "f\x7f"}},  // 7Fh is above 20h
    {{"\xE9t\xE9"}, {"\xE9t\xE9"}},
    {{"C:\\DIR\\*.*"}, {"C:\\DIR\\*.*"}},
    {{"a\r\nb"}, {"a", "b"}},
};

}  // namespace

TEST(CommandLine, SplitsLikeADosCommandTail) {
    for (const WordsCase& c : wordsCases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<const char*> argv = {"unzek"};
        for (const std::string& arg : c.args) {
            argv.push_back(arg.c_str());
        }
        SetCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(ParamCount(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ParamStr(static_cast<uint16_t>(i + 1)), c.expected[i]) << "word " << i + 1;
        }
        EXPECT_EQ(ParamStr(0), "");
        EXPECT_EQ(ParamStr(static_cast<uint16_t>(c.expected.size() + 1)), "");
    }
}
