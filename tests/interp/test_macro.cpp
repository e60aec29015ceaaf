// Macro file names as typed.
#include <gtest/gtest.h>

#include "interp/macro.h"

namespace {

TEST(MacroFileName, ExtensionRules) {
    struct Case {
        const char* typed;
        const char* file;
    } cases[] = {
        {"abc", "abc.macro"},
        {"abc.txt", "abc.txt"},
        {"abc.", "abc."},
        {"a b", "a.macro"},
        {"dir/run.1", "dir/run.1"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrs.macro"},  // no blank or dot in 19 columns
        {"abcdefghijklmnopqrs.x", "abcdefghijklmnopqrs.macro"},  // the dot in column 20 is not seen
    };
    for (const Case& c : cases) EXPECT_EQ(xov::macro_file_name(c.typed), c.file) << c.typed;
}

}  // namespace
