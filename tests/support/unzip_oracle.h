// Info-ZIP's unzip as an oracle of the archives zekpak writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"

// The names of an archive's entries as unzip lists them, once its test passed; a failure of
// the test is a failure of the calling test.
inline std::vector<std::string> EntriesByUnzip(const std::string& folder,
                                               const std::string& archive) {
    const std::string unzipPath = "/usr/bin/unzip";
    if (access(unzipPath.c_str(), X_OK) != 0) {
        ADD_FAILURE() << "unzip is needed as an oracle";
        return {};
    }
    RunResult test = RunProgram(unzipPath, {"-tq", archive}, "", folder);
    EXPECT_EQ(test.exitCode, 0) << test.output;
    RunResult list = RunProgram(unzipPath, {"-Z1", archive}, "", folder);
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t end; (end = list.output.find('\n', start)) != std::string::npos; start = end + 1) {
        names.push_back(list.output.substr(start, end - start));
    }
    return names;
}
