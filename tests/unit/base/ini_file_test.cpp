/*
 * Checks IniFile parsing, lookup and in-place updates, along with the parse_bool and parse_int
 * helpers. Each test builds an IniFile from literal text and compares what comes back.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

using namespace pelquor;

TEST(IniFile, UpdateKeepsUnknownKeysAndOrder) {
    auto ini = IniFile::parse("[user]\nlabel=A\nscript_prefix=map.html\n[system]\nversion=1.0\n");
    ini.write_string("user", "label", "B");
    ini.write_string("system", "skin_index", "2");
    ini.write_string("files", "data_dir", "/d/");
    // Existing keys keep their place and order. A new key goes at the end of its existing section,
    // a new section is appended at the end, and every line is written back with CRLF endings.
    EXPECT_EQ(ini.text(),
              "[user]\r\nlabel=B\r\nscript_prefix=map.html\r\n[system]\r\nversion=1.0\r\n"
              "skin_index=2\r\n[files]\r\ndata_dir=/d/\r\n");
}

TEST(IniFile, ReadTrimsAndDefaults) {
    auto ini = IniFile::parse("[A]\r\n Key =  value with blanks  \r\n");
    // Section and key names match regardless of case ("A"/"Key" are found as "a"/"key"), and
    // blanks around the key and the value are trimmed. Both a missing key and a missing section
    // give the default.
    EXPECT_EQ(ini.read_string("a", "key", "x"), "value with blanks");
    EXPECT_EQ(ini.read_string("a", "missing", "x"), "x");
    EXPECT_EQ(ini.read_string("b", "key", "d"), "d");
}

TEST(IniFile, BooleansAndIntegers) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"-1", true, true},   {"0", true, false},     {"1", true, true},
                 {"TRUE", true, true}, {"false", true, false}, {"yes", false, false},
                 {"", false, false}};
    for (const auto& c : cases) {
        bool v = false;
        // parse_bool takes -1, 0 and 1 and true/false in any case, and rejects "yes" and the empty
        // string. The value is only checked when parsing succeeds.
        EXPECT_EQ(parse_bool(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    long long n;
    EXPECT_TRUE(parse_int(" -12 ", n));
    EXPECT_EQ(n, -12);
    // parse_int trims surrounding blanks but refuses a fraction or trailing letters.
    EXPECT_FALSE(parse_int("1.5", n));
    EXPECT_FALSE(parse_int("12a", n));
}
