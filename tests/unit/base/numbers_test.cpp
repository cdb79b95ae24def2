/*
 * Checks that the number-to-text and text-to-number helpers ignore the process locale. Each test
 * switches to a German locale and compares fixed_text, general_text and padded against printf
 * output made in the "C" locale. It also checks that typed_number accepts a comma or a point while
 * point_number accepts only a point. Last, it covers the my_FloatToStr / my_StrToFloat pair, which
 * go through single-precision floats.
 */
#include "base/numbers.h"

#include "unit/common/locale_guard.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace pelquor;
using pelquor::test::german_locale;
using pelquor::test::LocaleGuard;

namespace {

// Produces the reference text by switching to the "C" locale for the duration of the call. That
// way the expected output always carries a point, even while the test itself runs under the German
// locale.
std::string c_printf(const char* format, double v) {
    LocaleGuard c("C");
    char buf[128];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

// The texts are those printf writes in the C locale, also while the process
// runs under a German one.
TEST(Numbers, TextsCarryAPointUnderAGermanLocale) {
    LocaleGuard german(german_locale);
    // Without the German locale the comparison would only repeat the C case, so the test stops
    // instead.
    ASSERT_TRUE(german.ok()) << german_locale << " is not installed (scripts/install-deps.sh)";
    // The list includes negatives, a halfway case (12.25 at one decimal), tiny and huge
    // magnitudes, and 12.300000190734863, the exact double value of 12.3f.
    const double values[] = {0.0,  -0.04,     12.34, 12.25, 1234.5678, -3.5,
                             1e-7, 6543210.5, 0.05,  1e21,  100.0,     12.300000190734863};
    for (double v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(fixed_text(v, 1), c_printf("%.1f", v));
        EXPECT_EQ(fixed_text(v, 6), c_printf("%.6f", v));
        EXPECT_EQ(general_text(v, 15), c_printf("%.15g", v));
        // padded fills on the left to the given width, with blanks by default or with '0' as in
        // %07.4f.
        EXPECT_EQ(padded(fixed_text(v, 1), 8), c_printf("%8.1f", v));
        EXPECT_EQ(padded(fixed_text(std::fabs(v), 4), 7, '0'), c_printf("%07.4f", std::fabs(v)));
    }
    // my_FloatToStr prints a float with 15 significant digits and no trailing zeros. So 12.3f
    // shows its float error as "12.3000001907349", and -0.0f loses its sign.
    EXPECT_EQ(my_FloatToStr(12.3f), "12.3000001907349");
    EXPECT_EQ(my_FloatToStr(100.0f), "100");
    EXPECT_EQ(my_FloatToStr(-0.0f), "0");
    EXPECT_EQ(my_FloatToStr(-0.25f), "-0.25");
    // Zero padding goes after the minus sign ("-1" to width 4 gives "-001"), and text longer than
    // the width is returned unchanged.
    EXPECT_EQ(padded("-1", 4, '0'), "-001");
    EXPECT_EQ(padded("12345", 3), "12345");
}

TEST(Numbers, TypedNumbersTakeACommaOrAPoint) {
    LocaleGuard german(german_locale);
    ASSERT_TRUE(german.ok()) << german_locale << " is not installed (scripts/install-deps.sh)";
    const struct {
        const char* text;
        // Accepts a decimal comma or point, so input typed by a user can be read.
        std::optional<double> typed; // typed_number
        // Accepts only a point, as stored in files.
        std::optional<double> file;  // point_number
    } cases[] = {
        {"12,5", 12.5, std::nullopt},
        {"12.5", 12.5, 12.5},
        {"10.0", 10.0, 10.0},
        {" +3 ", 3.0, std::nullopt},
        {"-0,25", -0.25, std::nullopt},
        {"1e3", 1000.0, 1000.0},
        {"1.000,5", std::nullopt, std::nullopt},
        {"1,2,3", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {",", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typed_number(c.text), c.typed);
        EXPECT_EQ(point_number(c.text), c.file);
        // isFloat is true exactly when typed_number yields a value.
        EXPECT_EQ(isFloat(c.text), c.typed.has_value());
    }
    EXPECT_FLOAT_EQ(my_StrToFloat("12,5"), 12.5f);
    EXPECT_FLOAT_EQ(my_StrToFloat("12.3000001907349"), 12.3f);
    // my_StrToFloat throws std::invalid_argument when the value overflows a float or is nan,
    // whereas typed_number returns nan and leaves the check to its caller.
    EXPECT_THROW(my_StrToFloat("1e39"), std::invalid_argument); // beyond a single
    EXPECT_THROW(my_StrToFloat("nan"), std::invalid_argument);
    EXPECT_TRUE(std::isnan(*typed_number("nan"))); // left for the caller to refuse
}
