// A fresh DOS machine whose working directory is a temp folder, with TZ=UTC, for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos_search.h"
#include "platform/test_hooks.h"
#include "support/temp_dir.h"

class PlatformTest : public testing::Test {
protected:
    PlatformTest() : inside_(dir.Path()) {
        setenv("TZ", "UTC", 1);
        tzset();
        ResetDosMachine();
    }
    ~PlatformTest() override { ResetDosMachine(); }

    // The 8.3 names a search reports, in the order it reports them.
    static std::vector<std::string> Found(const std::string& pattern, uint8_t mask) {
        std::vector<std::string> names;
        SearchRec search;
        for (uint16_t result = FindFirst(pattern, mask, search); result == 0;
             result = FindNext(search)) {
            names.push_back(search.found.name);
        }
        return names;
    }

    TempDir dir;

private:
    ScopedChdir inside_;
};
