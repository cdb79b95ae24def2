#include "base/text_order.h"

#include <cstdint>
#include <vector>

namespace pelquor {

namespace {

constexpr char32_t invalid_flag = 0x80000000u; // a raw byte kept as it was

// Code points of text; a byte that starts no valid sequence becomes
// invalid_flag | byte.
std::vector<char32_t> decode(const std::string& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (c & 0xc0) == 0x80;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Overlong forms and surrogates are not text.
        ok = ok && !(len == 2 && cp < 0x80) && !(len == 3 && cp < 0x800) &&
             !(len == 4 && (cp < 0x10000 || cp > 0x10ffff)) && !(cp >= 0xd800 && cp <= 0xdfff);
        if (!ok) {
            out.push_back(invalid_flag | b);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

void encode(char32_t cp, std::string& out) {
    if (cp & invalid_flag) {
        out += static_cast<char>(cp & 0xff);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Lower-case partner of one code point (itself when it has none).
char32_t fold_one(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xc0 && c <= 0xde && c != 0xd7)
        return c + 0x20;
    if (c == 0x178)
        return 0xff;
    if (c == 0x130) // dotted capital I
        return 'i';
    // Latin Extended-A: pairs, upper case first; 0x139..0x148 and
    // 0x179..0x17e pair odd with even.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3ab && c != 0x3a2) // Greek capitals
        return c + 0x20;
    if (c == 0x3c2) // final sigma
        return 0x3c3;
    if (c >= 0x410 && c <= 0x42f) // Cyrillic capitals
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40f)
        return c + 0x50;
    if (c == 0x1e9e) // capital sharp s
        return 0xdf;
    return c;
}

bool is_upper(char32_t c) {
    return !(c & invalid_flag) && fold_one(c) != c;
}

// The letter without its accent, for the first level of the order.
// Ligatures and ß expand to two letters.
void base_of(char32_t c, std::u32string& out) {
    c = fold_one(c);
    static const char latin1[] = // 0xe0 .. 0xff
        "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0y";
    if (c >= 0xe0 && c <= 0xff && c != 0xf7) {
        switch (c) {
        case 0xe6:
            out += U"ae";
            return;
        case 0xf0:
            out += U'd';
            return;
        case 0xf8:
            out += U'o';
            return;
        case 0xfe:
            out += U"th";
            return;
        default:
            out += static_cast<char32_t>(latin1[c - 0xe0]);
            return;
        }
    }
    if (c == 0xdf) {
        out += U"ss";
        return;
    }
    if (c >= 0x100 && c <= 0x17f) {
        static const char ext_a[] = // 0x100 .. 0x17f
            "aaaaaaccccccccddddeeeeeeeeeegggg"
            "gggghhhhiiiiiiiiiiiijjkkklllllll"
            "lllnnnnnnnnnoooooooorrrrrrssssss"
            "ssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
        const size_t k = c - 0x100;
        if (k < sizeof ext_a - 1) {
            if (c == 0x153) {
                out += U"oe";
                return;
            }
            out += static_cast<char32_t>(ext_a[k]);
            return;
        }
    }
    out += c;
}

int compare_u32(const std::u32string& a, const std::u32string& b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

std::string case_fold(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : decode(utf8)) {
        c = (c & invalid_flag) ? c : fold_one(c);
        if (c == 0xdf) {
            out += "ss";
            continue;
        }
        encode(c, out);
    }
    return out;
}

int collate(const std::string& a, const std::string& b) {
    const std::vector<char32_t> ca = decode(a), cb = decode(b);
    std::u32string pa, pb, sa, sb;
    for (char32_t c : ca) {
        base_of(c, pa);
        sa += (c & invalid_flag) ? c : fold_one(c);
    }
    for (char32_t c : cb) {
        base_of(c, pb);
        sb += (c & invalid_flag) ? c : fold_one(c);
    }
    if (int r = compare_u32(pa, pb))
        return r;
    if (int r = compare_u32(sa, sb))
        return r;
    // Same letters and accents: the first difference in case decides,
    // lower case first.
    for (size_t i = 0; i < ca.size() && i < cb.size(); ++i)
        if (ca[i] != cb[i])
            return is_upper(ca[i]) ? 1 : -1;
    return ca.size() < cb.size() ? -1 : ca.size() > cb.size() ? 1 : 0;
}

} // namespace pelquor
