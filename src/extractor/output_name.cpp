// The refusal of names that lead out of the output path.
#include "extractor/output_name.h"

#include <string_view>

bool LeavesOutputPath(const Text255& name) {
    std::string_view text = name.View();
    if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        return true;
    }
    if (text.size() >= 2 && text[1] == ':') {
        return true;
    }
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '/') {
            if (text.substr(start, i - start) == "..") {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}
