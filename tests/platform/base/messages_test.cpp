// The failure texts word for word: every other test compares against these
// names, so a slip in the German would pass everywhere else.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/messages.h"

namespace {

struct MessageCase {
    const char* name;
    std::string text;
    const char* expected;
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, ReadsWordForWord)
{
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, MessageTest,
    ::testing::Values(MessageCase{"InvalidInteger", InvalidIntegerMessage("1x"), "'1x' ist kein gültiger Integerwert"},
                      MessageCase{"CannotWrite", CannotWriteMessage("/tmp/a.ini"),
                                  "Nach /tmp/a.ini kann nicht geschrieben werden"},
                      MessageCase{"IndexOutOfRange", IndexOutOfRangeMessage, "Index außerhalb des gültigen Bereichs"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
