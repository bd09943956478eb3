/*
 * Checks that StrToInt turns the text "5" into 5.
 */
#include <gtest/gtest.h>

#include "platform/sysutils.h"

TEST(StrToIntTest, Placeholder) { EXPECT_EQ(StrToInt("5"), 5); }
