// Number texts that ignore the process locale. On a German system the C
// library's strtod, printf and to_string(double) read and write a decimal
// comma; files, addresses and the numbers the pages show always carry a point,
// so every conversion of a fractional number goes through here.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace pelquor {

// The whole text as a decimal number with a point ("12.5", "-3", "1e3").
// No blanks, no comma, no leading '+'. "nan" and "inf" come back as such:
// callers that store the value check std::isfinite.
inline std::optional<double> point_number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

// A number as a person types it: blanks at both ends, an optional '+', and a
// comma or a point as the decimal separator (not both).
std::optional<double> typed_number(std::string_view text);

// printf("%.*f", decimals, v) in the C locale.
inline std::string fixed_text(double v, int decimals) {
    char buf[400]; // the largest double has 309 digits before the point
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return std::string();
    return std::string(buf, p);
}

// printf("%.*g", significant, v) in the C locale.
inline std::string general_text(double v, int significant) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, significant);
    if (ec != std::errc())
        return std::string();
    return std::string(buf, p);
}

// Left-padded to width, as printf's field width does ('0' pads after a sign).
inline std::string padded(std::string s, size_t width, char fill = ' ') {
    if (s.size() >= width)
        return s;
    const size_t at = fill == '0' && !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    s.insert(at, width - s.size(), fill);
    return s;
}

// Group file numbers: point, up to 15 significant digits of the single value
// widened: 12.3 -> "12.3000001907349", 100 -> "100".
std::string my_FloatToStr(float value);
// Comma or point as decimal separator. Throws std::invalid_argument on text
// that is not a number within the single range.
float my_StrToFloat(const std::string& text);
// Whether my_StrToFloat accepts the text, and the value it gives.
std::optional<float> single_number(const std::string& text);
bool isInteger(const std::string& text);
bool isFloat(const std::string& text);

} // namespace pelquor
