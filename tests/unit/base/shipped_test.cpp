/*
 * Checks how shipped_folder chooses where a shipped part such as config, sites or manuals lives.
 * Each layout creates folders below a fresh temporary root and compares the result for a given
 * executable folder and part. The cases show the rule: the executable's own folder wins if it
 * holds the part, then the neighbouring share/trevopelquor/ folder if that holds it, and otherwise
 * the executable's folder.
 */
#include "base/shipped.h"
#include "unit/common/temp_home.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

using pelquor::shipped_folder;
using pelquor::test::TempDir;

namespace {

struct Layout {
    const char* what;
    // Created with create_directories, so intermediate folders appear too.
    std::vector<const char*> folders; // made below the temporary root
    const char* exe_dir;              // relative to the root
    // The sub-folder being looked for.
    const char* part;
    const char* expected; // relative to the root
};

} // namespace

TEST(ShippedFolder, BuildTreeFirstThenTheInstalledDataFolder) {
    const Layout layouts[] = {
        {"build tree: beside the executables",
         {"build/bin/config", "build/bin/sites"},
         "build/bin/",
         "config",
         "build/bin/"},
        {"installed prefix",
         {"usr/bin", "usr/share/trevopelquor/config"},
         "usr/bin/",
         "config",
         "usr/share/trevopelquor/"},
        {"installed, exe folder without separator",
         {"opt/p/bin", "opt/p/share/trevopelquor/sites"},
         "opt/p/bin",
         "sites",
         "opt/p/share/trevopelquor/"},
        {"both: the build tree wins",
         {"x/bin/manuals", "x/share/trevopelquor/manuals"},
         "x/bin/",
         "manuals",
         "x/bin/"},
        {"a part that the data folder lacks",
         {"y/bin", "y/share/trevopelquor/config"},
         "y/bin/",
         "manuals",
         "y/bin/"},
        {"nothing shipped: the place beside the program", {"z/bin"}, "z/bin/", "config", "z/bin/"},
    };
    for (const auto& l : layouts) {
        // Each layout gets its own root, so folders from one case cannot satisfy another.
        TempDir root;
        for (const char* f : l.folders)
            std::filesystem::create_directories(root / f);
        EXPECT_EQ(shipped_folder(root / l.exe_dir, l.part), root / l.expected) << l.what;
    }
}
