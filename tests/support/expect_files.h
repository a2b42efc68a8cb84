// What a command left on disk: files with their content, and names that must not exist.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

inline void ExpectFiles(const TempDir& dir, const std::map<std::string, std::string>& files,
                        const std::vector<std::string>& absent) {
    for (const auto& [name, content] : files) {
        EXPECT_TRUE(dir.Exists(name)) << name;
        EXPECT_EQ(dir.Read(name), content) << name;
    }
    for (const std::string& name : absent) {
        EXPECT_FALSE(dir.Exists(name)) << name;
    }
}
