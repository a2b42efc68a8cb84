// The command line: each host argument is one word as the shell gave it, "/" turned into "\".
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
    {{"a b\tc"}, {"a b\tc"}},  // a quoted name keeps its blanks
    {{"My Archives/Games Disk 1.zip"}, {"My Archives\\Games Disk 1.zip"}},
    {{"", "  ", "x"}, {"  ", "x"}},  // only an empty argument makes no word
    {{" lead", "trail "}, {" lead", "trail "}},
    {{"d\x01"
      "e\x1f"
      "f\x7f"},
     {"d\x01"
      "e\x1f"
      "f\x7f"}},
    {{"\xE9t\xE9"}, {"\xE9t\xE9"}},
    {{"C:\\DIR\\*.*"}, {"C:\\DIR\\*.*"}},
};

}  // namespace

TEST(CommandLine, EachArgumentIsOneWord) {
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
