// Keys when standard input is not a terminal: one line per key, read byte by byte.
#include "platform/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform_fixture.h"

namespace {

// Standard input comes from a file holding `text` for the life of the object.
class GivenInput {
public:
    GivenInput(const std::string& path, const std::string& text) {
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(file);
        saved_ = dup(STDIN_FILENO);
        file = open(path.c_str(), O_RDONLY);
        dup2(file, STDIN_FILENO);
        close(file);
    }
    ~GivenInput() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

struct KeyCase {
    std::string input;
    std::vector<uint8_t> keys;
};

const KeyCase keyCases[] = {
    {"y\nn\n", {'y', 'n', keyEnter, keyEnter}},  // then the end of input: Enter each time
    {"", {keyEnter, keyEnter}},
    {"\n\nY\n", {keyEnter, keyEnter, 'Y'}},  // an empty line is Enter
    {"yes please\nno\n", {'y', 'n'}},        // the first byte of each line
    {"\r\n", {keyEnter}},                    // a CR LF line holds CR, which is Enter
    {"x", {'x', keyEnter}},                  // a last line without its line feed
    {" \n\x1b\n", {' ', 0x1B}},
};

}  // namespace

using Keyboard = PlatformTest;

TEST_F(Keyboard, TakesOneLineOfInputPerKey) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        GivenInput given(dir.PathOf("in.txt"), c.input);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(ReadKey(), c.keys[i]) << "key " << i;
        }
    }
}

TEST_F(Keyboard, ReadsNothingBeyondTheLineOfItsKey) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = "y and more\nthe rest belongs to someone else\n";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    int saved = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    uint8_t key = ReadKey();
    std::string rest;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        rest.push_back(c);
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(key, 'y');
    EXPECT_EQ(rest, "the rest belongs to someone else\n");
}
