/*
 * Checks how pipe material tables are read from a config folder and queried: which file is chosen,
 * how materials are named, how capacity limits and bad numbers are handled, and how a name from
 * another language finds the same material. The fixture gives each test its own empty temporary
 * folder and preset texts 801 to 820. A test writes files with put, calls load_pipetable_ini into
 * table_, then queries it with get_mat_index, get_dia_index, get_vel and the choice and
 * display-name functions. The shipped-table tests read the real config folder named by
 * PELQUOR_SOURCE_DIR instead.
 */
#include "base/files.h"
#include "base/ini_file.h"
#include "pipes/material_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace pelquor;

namespace {

class MaterialTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins gtest's random seed and the test name, so each test has its own
        // folder; remove_all first clears leftovers of an earlier run that used the same name.
        dir_ = std::filesystem::temp_directory_path() /
               ("pelquor_mat_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The trailing slash matters because put joins folder_ and a file name by plain
        // concatenation, and the loaders get the same folder string.
        folder_ = dir_.string() + "/";
        // Materials 1 to 20 get the names Material 1 to Material 20, since a loaded material takes
        // its name from text 800 plus its position, not from its mat_name entry.
        for (int i = 1; i <= 20; ++i)
            texts_.set(800 + i, "Material " + std::to_string(i));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void put(const std::string& name, const std::string& text) {
        // An ASSERT in a void helper only returns from the helper and the calling test goes on, so
        // a failed write also shows up as a later mismatch.
        ASSERT_TRUE(write_file_atomic(folder_ + name, text));
    }
    // A table with one material whose single diameter names the file.
    static std::string one_material(const std::string& tag) {
        // The tag goes into n1, so after loading, mat[1].n[1] tells which file was read.
        return "[material]\nnumber=1\n[mat1]\nmat_name=x\ndm=1\nn1=" + tag + "\nv1=1000\n";
    }

    std::filesystem::path dir_;
    std::string folder_;
    LangTexts texts_;
    Tmat_table table_;
};

// Metric (m_unit 0) prefers the language's .usr over its .tab. Imperial (m_unit 1) reads English
// files whatever the language, .isr over .iab. The third case shows deutsch.usr losing to
// english.iab once m_unit is 1.
TEST_F(MaterialTableTest, ChoosesUserTableOverStandardAndImperialByFixedName) {
    struct Case {
        std::vector<std::string> files;
        std::string language;
        int m_unit;
        std::string expected_tag;
    };
    const Case cases[] = {
        {{"deutsch.tab", "deutsch.usr"}, "deutsch", 0, "deutsch.usr"},
        {{"deutsch.tab"}, "deutsch", 0, "deutsch.tab"},
        {{"deutsch.tab", "deutsch.usr", "english.iab"}, "deutsch", 1, "english.iab"},
        {{"english.iab", "english.isr", "deutsch.usr"}, "deutsch", 1, "english.isr"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder so that a file written for an earlier case cannot
        // be chosen.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        for (const auto& f : c.files)
            put(f, one_material(f));
        load_pipetable_ini(table_, folder_, c.language, c.m_unit, texts_);
        // Streaming the language and unit names the failing case in the output.
        EXPECT_EQ(table_.mat[1].n[1], c.expected_tag) << c.language << " unit " << c.m_unit;
    }
}

TEST_F(MaterialTableTest, NamesComeFromLanguageTextsByPosition) {
    // The mat_name values Foo, Bar and Anything are ignored, and dm=0 gives materials 1 and 2 no
    // diameters.
    put("english.tab", "[material]\nnumber=3\n"
                       "[mat1]\nmat_name=Foo\ndm=0\n"
                       "[mat2]\nmat_name=Bar\ndm=0\n"
                       "[mat3]\nmat_name=Anything\ndm=2\nn1=100\nv1=1200\nn2=150\nv2=1100\n");
    // Overriding text 803 renames material 3, which shows that names follow the text index.
    texts_.set(803, "Steel");
    load_pipetable_ini(table_, folder_, "english", 0, texts_);
    ASSERT_EQ(table_.num_mat, 3);
    EXPECT_EQ(table_.mat[1].mat_name, "Material 1");
    EXPECT_EQ(table_.mat[3].mat_name, "Steel");
    EXPECT_EQ(table_.mat[3].dm, 2);
    // 150 is Steel's second diameter, so get_vel returns v2, 1100, and get_dia_index returns the
    // 1-based position 2.
    EXPECT_EQ(get_vel(table_, "150", "Steel"), 1100);
    EXPECT_EQ(get_dia_index(table_, 3, "150"), 2);
    EXPECT_EQ(material_choices(table_),
              (std::vector<std::string>{"Material 1", "Material 2", "Steel"}));
    EXPECT_EQ(diameter_choices(table_, 3), (std::vector<std::string>{"100", "150"}));
    // A material without diameters and an index past num_mat (4 of 3) both give an empty list.
    EXPECT_TRUE(diameter_choices(table_, 1).empty());
    EXPECT_TRUE(diameter_choices(table_, 4).empty());
}

TEST_F(MaterialTableTest, LookupsKeepLastMatchAndCompareTextsExactly) {
    // Material 1 lists 100 twice, and materials 1 and 3 share the name Iron, so each lookup must
    // pick one of several matches.
    put("english.tab", "[material]\nnumber=3\n"
                       "[mat1]\ndm=2\nn1=100\nv1=1100\nn2=100\nv2=1150\n"
                       "[mat2]\ndm=1\nn1=200\nv1=900\n"
                       "[mat3]\ndm=2\nn1=100\nv1=1300\nn2=80\nv2=1350\n");
    texts_.set(801, "Iron");
    texts_.set(802, "PVC");
    texts_.set(803, "Iron");
    load_pipetable_ini(table_, folder_, "english", 0, texts_);

    // The last Iron, material 3, is found. A different case or a trailing blank finds nothing, and
    // 0 means not found.
    EXPECT_EQ(get_mat_index(table_, "Iron"), 3);
    EXPECT_EQ(get_mat_index(table_, "PVC"), 2);
    EXPECT_EQ(get_mat_index(table_, "iron"), 0);
    EXPECT_EQ(get_mat_index(table_, "Iron "), 0);
    // The duplicate diameter 100 in material 1 gives its later position, 2. With a trailing blank
    // the lookup gives 0.
    EXPECT_EQ(get_dia_index(table_, 1, "100"), 2);
    EXPECT_EQ(get_dia_index(table_, 1, "100 "), 0);
    // Indices 0 and 4 lie outside 1 to num_mat and give 0.
    EXPECT_EQ(get_dia_index(table_, 0, "100"), 0);
    EXPECT_EQ(get_dia_index(table_, 4, "100"), 0);
    // Both "Iron" materials list 100; the later one wins.
    EXPECT_EQ(get_vel(table_, "100", "Iron"), 1300);
    // Only the first "Iron" has no 80 -> the one that has it.
    EXPECT_EQ(get_vel(table_, "80", "Iron"), 1350);
    // Neither Iron material has an exact match for "100 ", and 200 belongs only to PVC, so both
    // give 0.
    EXPECT_EQ(get_vel(table_, "100 ", "Iron"), 0);
    EXPECT_EQ(get_vel(table_, "200", "Iron"), 0);
}

TEST_F(MaterialTableTest, BadNumbersStopTheLoadAndNameTheText) {
    // Missing file: fails at "number".
    try {
        // With no file in the folder the material count cannot be read, so the error names the key
        // number.
        load_pipetable_ini(table_, folder_, "english", 0, texts_);
        FAIL() << "no error for a missing table";
    } catch (const ConversionError& e) {
        EXPECT_NE(e.message.find("number"), std::string::npos) << e.message;
    }
    // Material 2's first velocity, fast, is no number.
    put("english.tab", "[material]\nnumber=2\n[mat1]\ndm=1\nn1=100\nv1=1100\n"
                       "[mat2]\ndm=2\nn1=100\nv1=fast\n");
    try {
        load_pipetable_ini(table_, folder_, "english", 0, texts_);
        FAIL() << "no error for a bad velocity";
    } catch (const ConversionError& e) {
        // The message names both the bad text and its key, v1.
        EXPECT_NE(e.message.find("fast"), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("v1"), std::string::npos) << e.message;
    }
    // Material 1 was read before the error.
    EXPECT_EQ(table_.mat[1].v[1], 1100);
}

TEST_F(MaterialTableTest, EntriesBeyondTheRecordsAreIgnored) {
    // number=25 and dm=24 ask for more than the table holds; the loader keeps max_materials
    // materials and max_diameters diameters.
    std::string t = "[material]\nnumber=25\n[mat1]\ndm=24\n";
    // Diameter j is j*10 with velocity 500+j, so entry 20 is 200 at 520 and entry 21 is 210 at
    // 521.
    for (int j = 1; j <= 24; ++j)
        t += "n" + std::to_string(j) + "=" + std::to_string(j * 10) + "\nv" + std::to_string(j) +
             "=" + std::to_string(500 + j) + "\n";
    for (int i = 2; i <= 25; ++i)
        t += "[mat" + std::to_string(i) + "]\ndm=0\n";
    put("english.tab", t);
    load_pipetable_ini(table_, folder_, "english", 0, texts_);
    EXPECT_EQ(table_.num_mat, max_materials);
    EXPECT_EQ(table_.mat[1].dm, max_diameters);
    // 200 is still found at 520 while 210 gives 0, so entry 20 is kept and entry 21 is dropped.
    EXPECT_EQ(get_vel(table_, "200", "Material 1"), 520);
    EXPECT_EQ(get_vel(table_, "210", "Material 1"), 0);
}

// A group file keeps the material text of the language it was written in;
// the material is the same in every language of the config folder.
TEST_F(MaterialTableTest, MaterialIsKnownByItsNameInEveryLanguage) {
    // Both tables hold the same materials; only the csv files differ by language.
    put("english.tab", "[material]\nnumber=2\n"
                       "[mat1]\nmat_name=Cast iron\ndm=1\nn1=150\nv1=1270\n"
                       "[mat2]\nmat_name=Steel\ndm=2\nn1=100\nv1=1269\nn2=150\nv2=1242\n");
    put("deutsch.tab", "[material]\nnumber=2\n"
                       "[mat1]\nmat_name=Cast iron\ndm=1\nn1=150\nv1=1270\n"
                       "[mat2]\nmat_name=Steel\ndm=2\nn1=100\nv1=1269\nn2=150\nv2=1242\n");
    // A language file has one number;text pair per line, mapping a text number to its text.
    put("english.csv", "801;Cast iron\n802;Steel\n");
    put("deutsch.csv", "801;Grauguss\n802;Stahl\n");
    struct Case {
        std::string language, stored, shown;
        int32_t index, vel150;
    };
    // A stored name from either language finds the same material, and the display name is the
    // current language's text. Unknown, wrongly cased and empty names give index 0 and velocity 0
    // and are shown unchanged.
    const Case cases[] = {
        {"deutsch", "Cast iron", "Grauguss", 1, 1270},
        {"deutsch", "Steel", "Stahl", 2, 1242},
        {"deutsch", "Stahl", "Stahl", 2, 1242},
        {"english", "Stahl", "Steel", 2, 1242},
        {"english", "Grauguss", "Cast iron", 1, 1270},
        {"english", "Steel", "Steel", 2, 1242},
        {"deutsch", "Kupfer", "Kupfer", 0, 0},
        {"deutsch", "steel", "steel", 0, 0},
        {"deutsch", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        LangTexts texts;
        std::string language = c.language;
        ASSERT_TRUE(load_language(texts, folder_, language));
        // The table is reloaded with each case's texts, so table_ reflects only that case's
        // language.
        load_pipetable_ini(table_, folder_, c.language, 0, texts);
        EXPECT_EQ(get_mat_index(table_, c.stored), c.index) << c.language << " " << c.stored;
        EXPECT_EQ(get_vel(table_, "150", c.stored), c.vel150) << c.language << " " << c.stored;
        EXPECT_EQ(material_display_name(table_, c.stored), c.shown)
            << c.language << " " << c.stored;
    }
    // The display name still wins over another language's name.
    put("deutsch.csv", "801;Steel\n802;Stahl\n");
    LangTexts texts;
    std::string language = "deutsch";
    ASSERT_TRUE(load_language(texts, folder_, language));
    load_pipetable_ini(table_, folder_, language, 0, texts);
    // German now also calls material 1 Steel, and the current language's name wins. So Steel is
    // material 1, which lists no diameter 100.
    EXPECT_EQ(get_mat_index(table_, "Steel"), 1);
    EXPECT_EQ(get_vel(table_, "100", "Steel"), 0);
    // Two equal names count as the same material even when no table lists them. Steel and Stahl
    // now name materials 1 and 2, so they differ.
    EXPECT_TRUE(same_material(table_, "Stahl", "Stahl"));
    EXPECT_TRUE(same_material(table_, "Kupfer", "Kupfer"));
    EXPECT_FALSE(same_material(table_, "Kupfer", "Blei"));
    EXPECT_FALSE(same_material(table_, "Steel", "Stahl"));
}

// Every material of the demo site, read by the shipped tables in both
// languages, is a material of the table with the demo site's velocity.
TEST(ShippedMaterials, DemoSiteMaterialsInEveryLanguage) {
    // The test needs the source tree's path from the environment and stops at once without it.
    const char* source = std::getenv("PELQUOR_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string config = std::string(source) + "/config/";
    const struct {
        const char* material;
        const char* diameter;
        int32_t vel;
    } demo[] = {{"Cast iron", "150", 1270},
                {"Steel", "150", 1242},
                {"Ductile iron", "200", 1227},
                {"PVC", "110", 383},
                {"PE/HDPE", "110", 354}};
    for (const char* lang : {"english", "deutsch"}) {
        LangTexts texts;
        std::string language = lang;
        ASSERT_TRUE(load_language(texts, config, language));
        Tmat_table table;
        load_pipetable_ini(table, config, language, 0, texts);
        for (const auto& d : demo) {
            // Each demo material must be found by its English name, in German as well, with the
            // listed velocity. It must be shown with the loaded language's text for its index.
            const int32_t i = get_mat_index(table, d.material);
            EXPECT_GT(i, 0) << lang << " " << d.material;
            EXPECT_EQ(get_vel(table, d.diameter, d.material), d.vel) << lang << " " << d.material;
            EXPECT_EQ(material_display_name(table, d.material), texts(800 + i)) << lang;
        }
    }
}

TEST(Units, ConversionsAndUnitTexts) {
    // One foot is 0.3048 m, checked in both directions.
    EXPECT_DOUBLE_EQ(meter2feet(0.3048), 1.0);
    EXPECT_DOUBLE_EQ(feet2meter(1.0), 0.3048);
    UnitState u;
    // Unit 1 selects the imperial texts and the velocity limits 650 to 6000. Unit 0 switches the
    // same UnitState back to metric, 200 to 1400.
    apply_unit_texts(u, 1);
    EXPECT_EQ(u.unit_length, "ft");
    EXPECT_EQ(u.unit_diameter, "\"");
    EXPECT_EQ(u.unit_velocity, "ft/s");
    EXPECT_EQ(u.vel_min, 650);
    EXPECT_EQ(u.vel_max, 6000);
    apply_unit_texts(u, 0);
    EXPECT_EQ(u.unit_length, "m");
    EXPECT_EQ(u.unit_diameter, "mm");
    EXPECT_EQ(u.unit_velocity, "m/s");
    EXPECT_EQ(u.vel_min, 200);
    EXPECT_EQ(u.vel_max, 1400);
}

// The shipped tables: every material has diameters, every velocity lies in
// the editor's limits, and plastic pipes carry sound far slower than metal.
TEST(ShippedTables, HoldAllMaterialsWithPlausibleVelocities) {
    const char* src = std::getenv("PELQUOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const std::string config = std::string(src) + "/config/";
    LangTexts texts;
    const char* names[] = {"Cast iron", "Ductile iron", "Steel",  "Asbestos cement",
                           "PVC",       "PE/HDPE",      "Copper", "Concrete",
                           "Lead",      "GRP"};
    // The texts are set by hand so that names[m - 1] is the name of material m in every run.
    for (int i = 0; i < 10; ++i)
        texts.set(801 + i, names[i]);
    // German shares the metric table's data; imperial tables are English only.
    for (auto [unit, language] :
         {std::pair{0, "english"}, std::pair{0, "deutsch"}, std::pair{1, "deutsch"}}) {
        UnitState u;
        Tmat_table t;
        // set_units fills the unit texts and limits and loads the table for that unit and language
        // together.
        set_units(u, t, unit, config, language, texts);
        ASSERT_EQ(t.num_mat, 10) << "unit " << unit;
        auto slowest = [&](int m) {
            // Starts above any velocity so the first std::min takes a real value; the ASSERT_GE
            // below makes sure each material has diameters.
            int v = 1 << 30;
            for (int j = 1; j <= t.mat[m].dm; ++j)
                v = std::min(v, t.mat[m].v[j]);
            return v;
        };
        auto fastest = [&](int m) {
            int v = 0;
            for (int j = 1; j <= t.mat[m].dm; ++j)
                v = std::max(v, t.mat[m].v[j]);
            return v;
        };
        for (int m = 1; m <= t.num_mat; ++m) {
            // Every material needs at least three diameters, each named and inside the editor's
            // limits for the unit.
            ASSERT_GE(t.mat[m].dm, 3) << names[m - 1];
            for (int j = 1; j <= t.mat[m].dm; ++j) {
                EXPECT_FALSE(t.mat[m].n[j].empty());
                EXPECT_GE(t.mat[m].v[j], u.vel_min) << names[m - 1] << " " << t.mat[m].n[j];
                EXPECT_LE(t.mat[m].v[j], u.vel_max) << names[m - 1] << " " << t.mat[m].n[j];
            }
        }
        // PVC (5) and PE (6) below half of cast iron, ductile iron, steel, copper.
        for (int plastic : {5, 6})
            for (int metal : {1, 2, 3, 7})
                EXPECT_LT(2 * fastest(plastic), slowest(metal))
                    << names[plastic - 1] << " vs " << names[metal - 1] << " unit " << unit;
    }
}

} // namespace
