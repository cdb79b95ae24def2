// What the crew reads when the presence check finds no usable interface: the
// reason the library gave, in both shipped languages.
#include "base/files.h"
#include "base/language.h"
#include "radio/radio_link.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace pelquor;

namespace {

// Loads a shipped language from config/ under PELQUOR_SOURCE_DIR. If the variable is missing or
// loading fails, the expectation fails but a table is still returned, so the cases still run.
LangTexts shipped(const std::string& language) {
    const char* src = std::getenv("PELQUOR_SOURCE_DIR");
    LangTexts t;
    std::string lang = language;
    EXPECT_TRUE(src && load_language(t, std::string(src) + "/config/", lang, nullptr));
    return t;
}

} // namespace

TEST(InterfaceProblem, EachReasonHasItsOwnText) {
    struct Case {
        int32_t reason, os_error;
        int text;             // language text shown
        std::string contains; // in every language
    } cases[] = {
        {HID_OPEN_ABSENT, 0, 247, ""},
        {HID_OPEN_SUCCEEDED, 0, 247, ""}, // no check failed yet
        {HID_OPEN_DENIED, EACCES, 970, "/usr/lib/udev/rules.d/70-trevopelquor.rules"},
        {HID_OPEN_HELD, 0, 971, ""},
        {HID_OPEN_DESCRIPTOR, EIO, 972, ""},
        {HID_OPEN_FAILED, EMFILE, 973, std::strerror(EMFILE)}, // the system's words
    };
    for (const char* language : {"english", "deutsch"}) {
        const LangTexts texts = shipped(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + " reason " + std::to_string(c.reason));
            RadioState radio;
            radio.interface_problem = {c.reason, c.os_error};
            const std::string shown = interface_problem_text(radio, texts);
            // Makes sure the language has the text; otherwise the comparisons with text 247 below
            // would be made against an empty string.
            ASSERT_FALSE(texts(c.text).empty());
            if (c.text == 247)
                EXPECT_EQ(shown, texts(247));
            else
                EXPECT_NE(shown, texts(247)) << "not \"missing\"";
            // No %1 placeholder may be left unfilled in what is shown.
            EXPECT_EQ(shown.find("%1"), std::string::npos) << shown;
            // An empty contains string is found at position 0, so this only bites for the denied
            // and failed cases, which must name the rule path or the system's error text.
            EXPECT_NE(shown.find(c.contains), std::string::npos) << shown;
        }
    }
}

// The rule path the program names must sit in /usr/lib/udev/rules.d, exist under dist/ by its file
// name, and be mentioned in dist/CMakeLists.txt.
TEST(InterfaceProblem, TheNamedRuleIsTheOneThePackageInstalls) {
    const char* src = std::getenv("PELQUOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const std::string rule = radio_udev_rule;
    // rfind('/') + 1 keeps only the file name after the last slash.
    const std::string name = rule.substr(rule.rfind('/') + 1);
    EXPECT_EQ(rule.substr(0, rule.rfind('/')), "/usr/lib/udev/rules.d");
    std::string content;
    EXPECT_TRUE(read_file(std::string(src) + "/dist/" + name, content)) << name;
    std::string cmake;
    ASSERT_TRUE(read_file(std::string(src) + "/dist/CMakeLists.txt", cmake));
    EXPECT_NE(cmake.find(name), std::string::npos) << "installed by the package";
}
