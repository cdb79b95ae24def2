// A material table (english.tab) as the pipe editor loads it, then looked up.
#include "base/files.h"
#include "base/ini_file.h"
#include "fuzz_util.h"
#include "pipes/material_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    static const std::string config = fuzz::scratch_folder() + "matconfig/";
    static bool made = create_folder(config);
    (void)made;
    // The texts object is static, so it is made once and shared by every input.
    static LangTexts texts;
    fuzz::write_bytes(config + "english.tab", data, size);
    Tmat_table table;
    try {
        load_pipetable_ini(table, config, "english", 0, texts);
    } catch (const ConversionError&) {
    }
    // Every material the table offers is looked up by name, and each of its diameters in turn, so
    // the index and velocity lookups only ever receive names the loaded table itself produced.
    for (const auto& m : material_choices(table)) {
        int32_t mi = get_mat_index(table, m);
        for (const auto& d : diameter_choices(table, mi)) {
            get_dia_index(table, mi, d);
            get_vel(table, d, m);
        }
    }
    return 0;
}
