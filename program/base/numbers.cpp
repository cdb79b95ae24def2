/*
 * Converts number text as a person types it, or as group files hold it, to and from float through
 * the locale-free helpers, and limits values to the single range.
 */
#include "base/numbers.h"

#include "base/ini_file.h"

#include <cstdint>
#include <stdexcept>

namespace pelquor {

std::optional<double> typed_number(std::string_view text) {
    std::string t = trim(std::string(text));
    if (t.find(',') != std::string::npos) {
        // A comma becomes the point, so "1,5" gives 1.5, while "1,000.5" is refused.
        if (t.find('.') != std::string::npos)
            return std::nullopt;
        for (auto& c : t)
            if (c == ',')
                c = '.';
    }
    // from_chars accepts a leading '-' but not a '+'.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    return point_number(t);
}

std::string my_FloatToStr(float value) {
    std::string s = general_text(static_cast<double>(value), 15);
    // A negative zero would otherwise print as "-0".
    if (s == "-0")
        s = "0";
    return s;
}

std::optional<float> single_number(const std::string& text) {
    const auto d = typed_number(text);
    // Refusing values beyond the largest finite float keeps the cast below defined.
    if (!d || !std::isfinite(*d) || std::fabs(*d) > 3.4028234663852886e38)
        return std::nullopt;
    return static_cast<float>(*d);
}

float my_StrToFloat(const std::string& text) {
    const auto f = single_number(text);
    if (!f)
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    return *f;
}

bool isFloat(const std::string& text) {
    return single_number(text).has_value();
}

bool isInteger(const std::string& text) {
    long long v;
    return parse_int(text, v) && v >= INT32_MIN && v <= INT32_MAX;
}

} // namespace pelquor
