// Reading values the way the classic profile functions do, from small files.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ini/inifile.h"
#include "tests/support/os_support.h"

using namespace std::string_literals;

namespace {

// Writes small files, reads them through TIniFile and compares the answers with tables. ReadCases
// settles how a section, a key and the text of a value are found; IntegerCases settles how that
// text becomes a number, so its rows pass through the same trimming, unquoting and cutting first.
// The remaining tests cover booleans and files that do not exist. No file in the table holds this
// text as a value, so getting it back means the key was not found, which an empty value is not.
const std::string Fallback = "<default>";

struct TReadCase {
    std::string name;
    // The whole file, byte for byte, with its line ends and any NUL bytes.
    std::string file;
    std::string key;
    std::string expected;  // Fallback: the key is not found
};

// GoogleTest prints a failing case through this, by name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const TReadCase& c) { return os << c.name; }

// Every read asks for key `key` in section "S".
const std::vector<TReadCase> ReadCases = {
    {"Plain", "[S]\nk=v\n", "k", "v"},
    {"SectionAndKeyIgnoreCase", "[s]\nTICKS=5\n", "tIcKs", "5"},
    {"BlanksAroundEverything", "  \t[ \tS  ]  \n \t k \t=  \t v  w \t \n", "k", "v  w"},
    {"KeyWithInnerBlank", "[S]\nTick Sound = 1\n", "Tick Sound", "1"},
    {"DoubleQuotesRemoved", "[S]\nk=\"  a b \"\n", "k", "  a b "},
    {"SingleQuotesRemoved", "[S]\nk = 'x' \n", "k", "x"},
    {"OnlyOneQuotePair", "[S]\nk=\"\"x\"\"\n", "k", "\"x\""},
    {"EmptyQuotes", "[S]\nk=\"\"\n", "k", ""},
    {"UnmatchedQuotesStay", "[S]\nk=\"x'\n", "k", "\"x'"},
    {"OpeningQuoteOnly", "[S]\nk=\"x\n", "k", "\"x"},
    {"LoneQuote", "[S]\nk=\"\n", "k", "\""},
    {"EmptyValue", "[S]\nk=\n", "k", ""},
    {"FirstOfDuplicateKeysWins", "[S]\nk=1\nK=2\n", "k", "1"},
    {"FirstOfDuplicateSectionsOnly", "[S]\na=1\n[T]\nk=0\n[s]\nk=2\n", "k", Fallback},
    {"FirstOfDuplicateSectionsFound", "[S]\nk=1\n[S]\nk=2\n", "k", "1"},
    {"CommentSkipped", "[S]\n;k=1\n  ; k=2\nk=3\n", "k", "3"},
    {"SemicolonInValueKept", "[S]\nk=;x\n", "k", ";x"},
    {"LinesBeforeFirstSectionIgnored", "k=1\n[S]\n", "k", Fallback},
    {"LinesBeforeFirstSectionDoNotShadow", "k=1\n[S]\nk=2\n", "k", "2"},
    {"KeyOfAnotherSection", "[T]\nk=1\n[S]\n", "k", Fallback},
    {"TextAfterBracketIgnored", "[S] ; about\nk=1\n", "k", "1"},
    {"MissingBracketEndsAtLineEnd", "[S\nk=1\n", "k", "1"},
    {"LineWithoutEqualsNeverMatches", "[S]\nk\nk=1\n", "k", "1"},
    {"CrLfLines", "[S]\r\nk=v\r\n", "k", "v"},
    {"NoLineEndAtAll", "[S]\nk=v", "k", "v"},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF[S]\nk=1\n", "k", "1"},
    {"NulBytesAreOrdinaryText", "\0\0[T]\0\n[S]\n\0k=0\nk=1\0\nk=2\n"s, "k", "1\0"s},
    {"ValueCutTo1023", "[S]\nk=" + std::string(1500, 'a') + "\n", "k", std::string(1023, 'a')},
    {"QuotedValueCutTo1023", "[S]\nk=\"" + std::string(1100, 'b') + "\"\n", "k", std::string(1023, 'b')},
    {"LongLineBeforeKey", "[S]\n" + std::string(100000, 'x') + "\nk=1\n", "k", "1"},
};

class IniReadTest : public ::testing::TestWithParam<TReadCase> {};

// The order of the steps shows in the table: blanks go first, then one matching pair of quotes,
// then the cut to 1023. With 1100 quoted letters the result is 1023 letters; cutting first would
// have lost the closing quote and kept the opening one.
TEST_P(IniReadTest, GivesTheValueOrTheDefault)
{
    const std::string path = FreshFolder("read") + "/t.ini";
    WriteFileBytes(path, GetParam().file);
    const TIniFile ini(path);
    // The search stays in the first section of that name. With k only in a second [s], as in
    // FirstOfDuplicateSectionsOnly, the default comes back although the key is in the file.
    EXPECT_EQ(ini.ReadString("S", GetParam().key, Fallback), GetParam().expected);
    EXPECT_EQ(ReadFileBytes(path), GetParam().file) << "reading changed the file";
}

// GoogleTest wants these names unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, IniReadTest, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return info.param.name; });

struct TIntegerCase {
    std::string name;
    std::string value;  // the text after "k="
    // No row holds the number 60 itself, so 60 here means the text did not convert.
    std::int32_t expected;  // with the default 60
};

std::ostream& operator<<(std::ostream& os, const TIntegerCase& c) { return os << c.name; }

// Hex digits are taken as a 32-bit pattern, so 0xFFFFFFFF is -1, while a decimal must fit the
// signed range. The cut comes before the conversion: 1021 zeros and 120 make 1024 characters, the
// last 0 falls off and 12 is left. With 1020 zeros all 1023 characters stay and give 120, so
// leading zeros do not mean octal. The smallest value is written as a subtraction because
// 2147483648 does not fit an int.
const std::vector<TIntegerCase> IntegerCases = {
    {"Decimal", "120", 120},
    {"Signed", "+7", 7},
    {"Negative", "-7", -7},
    {"BlanksTrimmed", "  42 \t", 42},
    {"Quoted", "'0x10'", 16},
    {"HexLower", "0x78", 120},
    {"HexUpper", "0X7a", 122},
    {"Dollar", "$78", 120},
    {"LoneX", "x78", 120},
    {"NegativeHexFails", "-0x78", 60},
    {"PrefixOnlyFails", "0x", 60},
    {"DollarOnlyFails", "$", 60},
    {"HexPattern", "0xFFFFFFFF", -1},
    {"HexTooBig", "0x100000000", 60},
    {"Largest", "2147483647", 2147483647},
    {"Smallest", "-2147483648", -2147483647 - 1},
    {"TooLarge", "2147483648", 60},
    {"Text", "abc", 60},
    {"Empty", "", 60},
    {"TrailingText", "12ab", 60},
    {"InnerBlank", "1 2", 60},
    {"Exactly1023Characters", std::string(1020, '0') + "120", 120},
    {"CutAfter1023Characters", std::string(1021, '0') + "120", 12},
};

class IniIntegerTest : public ::testing::TestWithParam<TIntegerCase> {};

TEST_P(IniIntegerTest, ConvertsLikeTheClassicReader)
{
    const std::string path = FreshFolder("integer") + "/t.ini";
    WriteFileBytes(path, "[S]\nk=" + GetParam().value + "\n");
    // The value stands in the file as given, so blanks and quotes around it are removed by the
    // read, not by the test.
    EXPECT_EQ(TIniFile(path).ReadInteger("S", "k", 60), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest, ::testing::ValuesIn(IntegerCases),
                         [](const auto& info) { return info.param.name; });

TEST(IniReadBoolTest, AnyNonZeroIntegerIsTrueAndTextGivesTheDefault)
{
    const std::string path = FreshFolder("bool") + "/t.ini";
    WriteFileBytes(path, "[S]\ntwo=2\nminus=-1\nzero=0\nhex=0x0\ntext=abc\n");
    const TIniFile ini(path);
    // Run with both defaults: a number in the file must win over either, while text and a missing
    // key must follow whichever was passed.
    for (const bool fallback : {false, true}) {
        EXPECT_TRUE(ini.ReadBool("S", "two", fallback));
        EXPECT_TRUE(ini.ReadBool("S", "minus", fallback));
        EXPECT_FALSE(ini.ReadBool("S", "zero", fallback));
        // Zero in hex is false as well, so the test is on the converted number and not on the
        // text.
        EXPECT_FALSE(ini.ReadBool("S", "hex", fallback));
        EXPECT_EQ(ini.ReadBool("S", "text", fallback), fallback);
        EXPECT_EQ(ini.ReadBool("S", "missing", fallback), fallback);
    }
}

TEST(IniReadTest, MissingFileOrFolderGivesTheDefaultAndCreatesNothing)
{
    const std::string folder = FreshFolder("missing");
    // The first path lacks just the file, the second the folders above it too.
    for (const std::string& path : {folder + "/t.ini", folder + "/no/such/t.ini"}) {
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
        EXPECT_EQ(ini.ReadInteger("S", "k", 5), 5);
        // Asked with true, since false could also come from a missing key being taken as 0.
        EXPECT_TRUE(ini.ReadBool("S", "k", true));
    }
    // Checked after both paths, so neither a file nor one of the folders may have been made by
    // reading.
    EXPECT_TRUE(FolderEntries(folder).empty());
}

} // namespace
