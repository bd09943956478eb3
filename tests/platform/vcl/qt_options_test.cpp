// Qt's own options are set apart for Qt; the program's stay in their order.

#include <gtest/gtest.h>

#include "platform/vcl/qt_options.h"

namespace {

struct SplitRow {
    std::vector<std::string> arguments;
    std::vector<std::string> qt;
    std::vector<std::string> own;
};

class QtOptionsTest : public ::testing::TestWithParam<SplitRow> {};

TEST_P(QtOptionsTest, SetsQtsOptionsApart)
{
    const TQtOptions split = SplitQtOptions(GetParam().arguments);
    EXPECT_EQ(split.qt, GetParam().qt);
    EXPECT_EQ(split.own, GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, QtOptionsTest,
    ::testing::Values(
        // A session manager's restart command, with the program's own options.
        SplitRow {{"-session", "10abc_42", "--tempo", "90"}, {"-session", "10abc_42"}, {"--tempo", "90"}},
        SplitRow {{"--tempo", "90", "--session", "10abc_42"}, {"--session", "10abc_42"}, {"--tempo", "90"}},
        SplitRow {{"-style=Fusion", "-reverse", "--start"}, {"-style=Fusion", "-reverse"}, {"--start"}},
        SplitRow {{"-platform", "xcb", "-name", "tw", "--time", "3"}, {"-platform", "xcb", "-name", "tw"},
                  {"--time", "3"}},
        // Not Qt's: the program refuses them itself.
        SplitRow {{"-sessions", "1", "-x", "--tempo=90"}, {}, {"-sessions", "1", "-x", "--tempo=90"}},
        // A value option at the end has no value to take: left to the program.
        SplitRow {{"--start", "-session"}, {}, {"--start", "-session"}},
        SplitRow {{"-", "90"}, {}, {"-", "90"}}));

} // namespace
