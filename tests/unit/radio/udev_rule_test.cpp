// The installed udev rule must open every USB identity the program tries, and
// each of its lines must tag a hidraw node for the logged-in user.
#include "radio/radio_link.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace {

// The four hex digits of key=="xxxx" in line, if there. Lower case only: udev
// compares the text sysfs gives, which is lower-case hex.
std::optional<uint16_t> hex_value(const std::string& line, const std::string& key) {
    const std::string start = key + "==\"";
    const auto at = line.find(start);
    if (at == std::string::npos)
        return std::nullopt;
    const char* first = line.data() + at + start.size();
    const char* last = line.data() + line.size();
    uint16_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value, 16);
    if (ec != std::errc() || end - first != 4 || end == last || *end != '"')
        return std::nullopt;
    for (const char* c = first; c != end; ++c)
        if (*c >= 'A' && *c <= 'F')
            return std::nullopt;
    return value;
}

} // namespace

TEST(UdevRule, GrantsEveryRadioIdentityToTheSeatUser) {
    const char* src = std::getenv("PELQUOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    std::ifstream in(std::string(src) + "/dist/70-trevopelquor.rules");
    ASSERT_TRUE(in) << "dist/70-trevopelquor.rules";
    std::set<std::pair<uint16_t, uint16_t>> granted;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        EXPECT_NE(line.find("SUBSYSTEM==\"hidraw\""), std::string::npos) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        const auto vid = hex_value(line, "ATTRS{idVendor}");
        const auto pid = hex_value(line, "ATTRS{idProduct}");
        ASSERT_TRUE(vid && pid) << line;
        granted.insert({*vid, *pid});
    }
    std::set<std::pair<uint16_t, uint16_t>> tried;
    for (const auto& id : pelquor::radio_identities)
        tried.insert({id.vid, id.pid});
    EXPECT_EQ(granted, tried);
}
