// Checks a statement that must stop the program: its exit code and the text of the stop,
// byte for byte, at the end of what it wrote to standard output (a percentage of the line
// being extracted may stand before it).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/run_program.h"

// EXPECT_TRUE(StopsWith([&] { ReadLocalHeader(); }, 128, "\r\nMissing ...\r\n"));
inline testing::AssertionResult StopsWith(const std::function<void()>& statement, int exitCode,
                                          const std::string& output) {
    RunResult run = RunStatement(statement);
    if (run.exitCode == 125) {
        return testing::AssertionFailure() << "the statement returned; it printed\n"
                                           << testing::PrintToString(run.output);
    }
    bool endsWithIt =
        run.output.size() >= output.size() &&
        run.output.compare(run.output.size() - output.size(), output.size(), output) == 0;
    if (run.exitCode != exitCode || !endsWithIt) {
        return testing::AssertionFailure()
               << "exit code " << run.exitCode << " (expected " << exitCode << "), output\n"
               << testing::PrintToString(run.output) << "\nexpected to end with\n"
               << testing::PrintToString(output);
    }
    return testing::AssertionSuccess();
}
