// The method choice's third item: stored under its own key only when chosen,
// so groups that never chose it keep their files.
#include "groups/group_file.h"
#include "unit/common/temp_home.h"

#include <gtest/gtest.h>

using namespace pelquor;

namespace {

TEST(MethodItem, EnhancedKeepsTheMethodBehindIt) {
    Tcorr_log_set s;
    s.c_mode = 0;
    EXPECT_EQ(method_item(s), 0);
    set_method_item(s, 2);
    EXPECT_EQ(method_item(s), 2);
    EXPECT_EQ(s.c_mode, 0); // MBC returns when the user goes back
    set_method_item(s, 1);
    EXPECT_EQ(method_item(s), 1);
    EXPECT_EQ(s.c_enhanced, 0);
}

TEST(MethodItem, KeyWrittenOnlyWhenChosenAndReadBack) {
    GroupState g;
    g.corr_log_set.count = 0;
    EXPECT_EQ(group_file_text(g).find("c_enhanced"), std::string::npos);
    set_method_item(g.corr_log_set, 2);
    const std::string text = group_file_text(g);
    ASSERT_NE(text.find("c_mode=1\r\nc_enhanced=1\r\ndev_type=104\r\n"), std::string::npos) << text;

    pelquor::test::TempDir home;
    const std::string data = home.path() + "/data/";
    for (const auto& [value, item] : {std::pair{"1", 2}, {"0", 1}, {"7", 1}}) {
        std::string t = text;
        t.replace(t.find("c_enhanced=1"), 12, std::string("c_enhanced=") + value);
        pelquor::test::write_text(data + "G/" + group_file_name, t);
        GroupState back;
        ASSERT_EQ(load_logger_set(back, data, "G"), LoadResult::loaded);
        EXPECT_EQ(method_item(back.corr_log_set), item) << value;
    }
}

} // namespace
