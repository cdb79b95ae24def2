/*
 * Reads one typed or pasted latitude or longitude and gives it back as a decimal-degree string.
 * tokens_of first splits the text into hemisphere letters, signs, numbers and degree, minute or
 * second marks, dropping blanks, and refuses any other character. coordinate_from_text then
 * accepts an optional leading sign or hemisphere, one to three numbers each optionally followed by
 * its matching mark, and an optional trailing hemisphere, and it must use up every token. The
 * parts are summed with divisors 1, 60 and 3600 and checked against the axis limit before the
 * minus is added.
 */
#include "position/coordinate_text.h"

#include "base/numbers.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace pelquor {

namespace {

// letter is used by hemisphere and sign tokens, unit by marks, and text and fraction by numbers.
struct Token {
    enum Kind { hemisphere, sign, number, mark } kind;
    char letter = 0;  // hemisphere N/S/E/W, sign '+' or '-'
    int unit = 0;     // mark: 0 degrees, 1 minutes, 2 seconds
    std::string text; // number, with a point
    bool fraction = false;
    explicit Token(Kind k, char l = 0, int u = 0) : kind(k), letter(l), unit(u) {}
};

bool starts(std::string_view s, std::size_t at, std::string_view what) {
    return s.substr(at, what.size()) == what;
}

// Splits text into tokens; false at any character a coordinate cannot hold.
bool tokens_of(std::string_view s, std::vector<Token>& out) {
    // Symbols are matched as byte sequences in table order, so the two-apostrophe entry must come
    // before the single apostrophe for '' to read as seconds. Entries with unit −1 are consumed
    // but produce no token.
    static const struct {
        std::string_view bytes;
        Token::Kind kind;
        int unit;
        char letter;
    } symbols[] = {
        // unit -1: a blank
        {"\xc2\xa0", Token::mark, -1, 0},      // no-break space
        {"\xe2\x80\xaf", Token::mark, -1, 0},  // narrow no-break space
        {"\xe2\x88\x92", Token::sign, 0, '-'}, // minus sign
        {"\xc2\xb0", Token::mark, 0, 0},       // degree sign
        {"\xc2\xba", Token::mark, 0, 0},       // ordinal sign, typed for degrees
        {"\xcb\x9a", Token::mark, 0, 0},       // ring above
        {"''", Token::mark, 2, 0},
        {"'", Token::mark, 1, 0},
        {"\xe2\x80\xb2", Token::mark, 1, 0}, // prime
        {"\xe2\x80\x99", Token::mark, 1, 0}, // right single quote
        {"\xc2\xb4", Token::mark, 1, 0},     // acute accent
        {"\"", Token::mark, 2, 0},
        {"\xe2\x80\xb3", Token::mark, 2, 0}, // double prime
        {"\xe2\x80\x9d", Token::mark, 2, 0}, // right double quote
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        // A separator followed by a digit also starts a number: for ".5", the first digit loop
        // reads nothing, the fraction branch reads ".5", and the zero inserted below gives "0.5".
        const bool lead_point =
            (c == '.' || c == ',') && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9';
        if (digit || lead_point) {
            Token t(Token::number);
            while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                t.text += s[i++];
            // A separator belongs to the number only with a digit after it:
            // "33.8688, 151.2" is two numbers, not 33.8688 and a comma.
            if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && s[i + 1] >= '0' &&
                s[i + 1] <= '9') {
                // A comma is stored as a point, so "51,2" becomes the text "51.2".
                t.text += '.';
                t.fraction = true;
                ++i;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                    t.text += s[i++];
            }
            if (t.text.front() == '.')
                t.text.insert(0, "0");
            out.push_back(t);
            continue;
        }
        if (c == '+' || c == '-') {
            out.emplace_back(Token::sign, c);
            ++i;
            continue;
        }
        // Words are compared in upper case, and full names shrink to their first letter. Any other
        // word, such as "NE", rejects the whole text.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::string word;
            while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
            if (word == "NORTH" || word == "SOUTH" || word == "EAST" || word == "WEST")
                word.resize(1);
            if (word != "N" && word != "S" && word != "E" && word != "W")
                return false;
            out.emplace_back(Token::hemisphere, word[0]);
            continue;
        }
        bool known = false;
        for (const auto& sym : symbols) {
            if (!starts(s, i, sym.bytes))
                continue;
            i += sym.bytes.size();
            known = true;
            if (sym.kind == Token::sign)
                out.emplace_back(Token::sign, sym.letter);
            else if (sym.unit >= 0)
                out.emplace_back(Token::mark, 0, sym.unit);
            break;
        }
        if (!known)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> coordinate_from_text(const std::string& text, Axis axis) {
    std::vector<Token> tokens;
    if (!tokens_of(text, tokens) || tokens.empty())
        return std::nullopt;
    std::size_t i = 0;
    char sign = 0, hemisphere = 0;
    // At most one leading sign or hemisphere is taken; a second one stays as an unexpected token
    // and fails the check for leftover tokens.
    if (tokens[i].kind == Token::sign)
        sign = tokens[i++].letter;
    else if (tokens[i].kind == Token::hemisphere)
        hemisphere = tokens[i++].letter;
    std::vector<Token> parts;
    bool marked = false;
    while (i < tokens.size() && tokens[i].kind == Token::number) {
        Token part = tokens[i++];
        // The index of the part is its unit: 0 for degrees, 1 for minutes, 2 for seconds. A fourth
        // number is refused.
        const int unit = static_cast<int>(parts.size());
        if (unit > 2)
            return std::nullopt;
        // Marks are optional, but one that is present must match the position, so "12' 30°" is
        // refused.
        if (i < tokens.size() && tokens[i].kind == Token::mark) {
            // Degrees, then minutes, then seconds: a mark says which one this is.
            if (tokens[i].unit != unit)
                return std::nullopt;
            marked = true;
            ++i;
        }
        parts.push_back(part);
    }
    if (i < tokens.size() && tokens[i].kind == Token::hemisphere) {
        if (hemisphere || sign)
            return std::nullopt;
        hemisphere = tokens[i++].letter;
    }
    // Any leftover token fails here, for example a second number after a hemisphere or two marks
    // in a row.
    if (parts.empty() || i != tokens.size() || (sign && hemisphere))
        return std::nullopt;
    // "51 7" is more likely a pair of numbers than 51°07': parts without a
    // mark need a hemisphere to be minutes.
    if (parts.size() > 1 && !marked && !hemisphere)
        return std::nullopt;
    const char negative = axis == Axis::latitude ? 'S' : 'W';
    const char positive = axis == Axis::latitude ? 'N' : 'E';
    // A hemisphere of the other axis is refused, such as E for a latitude.
    if (hemisphere && hemisphere != negative && hemisphere != positive)
        return std::nullopt;
    const double limit = axis == Axis::latitude ? 90.0 : 180.0;
    double degrees = 0, scale = 1;
    // Example: "33°52'07.7\"S" gives 33 + 52/60 + 7.7/3600 = 33.8688056 with scales 1, 60 and
    // 3600.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Only the last part may have a fraction: 33.5°12' is no coordinate.
        if (parts[k].fraction && k + 1 < parts.size())
            return std::nullopt;
        const auto v = point_number(parts[k].text);
        // Minutes or seconds of 60 or more are refused, as is any number point_number cannot read.
        if (!v || (k > 0 && *v >= 60))
            return std::nullopt;
        degrees += *v / scale;
        scale *= 60;
    }
    // The limit itself is allowed: 90 is a valid latitude.
    if (degrees > limit)
        return std::nullopt;
    std::string out;
    // A single number keeps its typed digits. Several parts are written with seven decimals and
    // trailing zeros removed: "S33 52.128" gives 33.8688000, then "33.8688", then "-33.8688".
    if (parts.size() == 1) {
        out = parts[0].text;
    } else {
        out = fixed_text(degrees, 7);
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    const bool south_or_west = sign == '-' || hemisphere == negative;
    // A zero value gets no minus, so "-0" and "0 S" both give "0".
    if (south_or_west && degrees != 0)
        out.insert(0, "-");
    return out;
}

} // namespace pelquor
