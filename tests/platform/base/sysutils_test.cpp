#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/messages.h"
#include "platform/base/sysutils.h"

namespace {

struct ConversionCase {
    std::string text;
    std::optional<std::int32_t> value;  // nullopt: the conversion fails
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StrToIntTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(StrToIntTest, ConvertsOrFailsWithTheWholeText)
{
    const ConversionCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        EXPECT_EQ(StrToIntDef(c.text, 77), *c.value);
    } else {
        try {
            StrToInt(c.text);
            FAIL() << "no conversion error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), InvalidIntegerMessage(c.text));
        }
        EXPECT_EQ(StrToIntDef(c.text, 77), 77);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    ::testing::Values(
        // decimal, signs, leading zeros and blanks
        ConversionCase{"0", 0}, ConversionCase{"42", 42}, ConversionCase{"+42", 42}, ConversionCase{"-42", -42},
        ConversionCase{"0005", 5}, ConversionCase{"   17", 17}, ConversionCase{"  -3", -3},
        // 32-bit bounds and one past each
        ConversionCase{"2147483647", 2147483647}, ConversionCase{"-2147483648", INT32_MIN},
        ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483649", std::nullopt},
        ConversionCase{"99999999999999999999", std::nullopt},
        // every hexadecimal prefix, both cases of digits
        ConversionCase{"$78", 120}, ConversionCase{"x78", 120}, ConversionCase{"X78", 120},
        ConversionCase{"0x78", 120}, ConversionCase{"0X78", 120}, ConversionCase{"$aF", 175},
        ConversionCase{"  $10", 16},
        // hex is a 32-bit pattern: the top half reads negative, one more fails
        ConversionCase{"$7FFFFFFF", 2147483647}, ConversionCase{"$80000000", INT32_MIN},
        ConversionCase{"0xFFFFFFFF", -1}, ConversionCase{"$100000000", std::nullopt},
        // no sign with a prefix, no prefix after a sign
        ConversionCase{"-$10", std::nullopt}, ConversionCase{"-0x78", std::nullopt}, ConversionCase{"+x1", std::nullopt},
        // lone sign, lone prefix, empty text
        ConversionCase{"", std::nullopt}, ConversionCase{"-", std::nullopt}, ConversionCase{"+", std::nullopt},
        ConversionCase{"$", std::nullopt}, ConversionCase{"x", std::nullopt}, ConversionCase{"0x", std::nullopt},
        // nothing may follow the digits; only spaces are skipped, and only in front
        ConversionCase{"5 ", std::nullopt}, ConversionCase{"5x", std::nullopt}, ConversionCase{"1.0", std::nullopt},
        ConversionCase{"\t5", std::nullopt}, ConversionCase{"\n5", std::nullopt}, ConversionCase{"- 5", std::nullopt},
        ConversionCase{"0xG", std::nullopt}, ConversionCase{"abc", std::nullopt}, ConversionCase{"12a", std::nullopt}));

TEST(IntToStrTest, WritesPlainDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-120), "-120");
    EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

} // namespace
