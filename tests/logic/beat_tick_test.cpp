/*
 * Checks that a newly constructed form, read through TForm1Access, has beat -1.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

TEST(BeatTickTest, Placeholder) { TForm1 f; EXPECT_EQ(TForm1Access(f).Beat(), -1); }
