// Names in other alphabets: case folding and alphabetical order, and texts
// filled with values.
#include "base/language.h"
#include "base/text_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pelquor {
namespace {

// Each pair is folded and compared. "ß" must fold to the same text as "SS" and "ss", and "İ" the
// same as "i". An umlaut or "ß" must not match its plain or shortened spelling.
TEST(CaseFold, MatchesNamesInTheirOwnAlphabet) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"MÜLLER", "Müller", true},  {"STRASSE", "Straße", true}, {"ẞ", "ß", true},
        {"ÉCOLE", "école", true},    {"ŁÓDŹ", "łódź", true},      {"ΑΘΗΝΑ", "αθηνα", true},
        {"МОСКВА", "москва", true},  {"ЁЛКА", "ёлка", true},      {"Main", "MAIN", true},
        {"Müller", "Muller", false}, {"Straße", "Strase", false}, {"İ", "i", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(case_fold(c.a) == case_fold(c.b), c.same) << c.a << " / " << c.b;
}

// Only the ASCII letter changes. The bytes that are not text pass through unchanged, and collate
// still finds the string equal to itself.
TEST(CaseFold, KeepsBytesThatAreNotText) {
    const std::string bad = "A\xff\xc3(\xe2\x82";
    EXPECT_EQ(case_fold(bad), "a\xff\xc3(\xe2\x82");
    EXPECT_EQ(collate(bad, bad), 0);
}

TEST(Collate, OrdersAsPeopleRead) {
    std::vector<std::string> names = {"Zeil", "Äpfel", "apfel",  "Apfel",   "Birne",
                                      "Öl",   "Ober",  "Straße", "Strasse", "Zürich",
                                      "Zug",  "łąka",  "Lager",  "Mazur"};
    // collate returns a sign like strcmp, so comparing with "< 0" gives std::sort the strict order
    // it needs.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return collate(a, b) < 0; });
    // For the same word, lower case comes before upper case, and an accented letter sorts right
    // after its base letter ("Äpfel" after "Apfel", "łąka" between "Lager" and "Mazur"). "Strasse"
    // comes before "Straße".
    const std::vector<std::string> want = {"apfel",  "Apfel", "Äpfel", "Birne", "Lager",
                                           "łąka",   "Mazur", "Ober",  "Öl",    "Strasse",
                                           "Straße", "Zeil",  "Zug",   "Zürich"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(collate("a", "a"), 0);
    EXPECT_LT(collate("a", "ab"), 0);
    // "B" sorts after "b", the same lower-case-first rule as "apfel" before "Apfel".
    EXPECT_GT(collate("B", "b"), 0);
}

TEST(FillText, ReplacesNumberedPlaces) {
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string fallback;
        std::string want;
    };
    // %n takes argument n, counted from 1, and a place may repeat. A missing argument becomes
    // empty. A % with no digit after it stays as it is. Empty text falls back to the fallback
    // string.
    const Case cases[] = {
        {"%1 in %2", {"A", "B"}, "", "A in B"},
        {"%2, %1, %2", {"x", "y"}, "", "y, x, y"},
        {"100% sure %3", {"a"}, "", "100% sure "},
        {"", {"Z"}, "fallback %1", "fallback Z"},
        {"ends with %", {}, "", "ends with %"},
        {"%1", {"%2"}, "", "%2"}, // a value is never read as a place
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_text(c.text, c.args, c.fallback), c.want) << c.text;
    // The LangTexts overload looks up the text by number. No text is set for 614, so the fallback
    // is filled.
    LangTexts t;
    t.set(613, "Ordner \"%1\" gibt es in \"%2\".");
    EXPECT_EQ(fill_text(t, 613, {"A", "B"}, "x"), "Ordner \"A\" gibt es in \"B\".");
    EXPECT_EQ(fill_text(t, 614, {"A"}, "no %1"), "no A");
}

} // namespace
} // namespace pelquor
