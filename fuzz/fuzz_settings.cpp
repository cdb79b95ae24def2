// The settings file: read at start, written back key by key.
#include "base/files.h"
#include "base/ini_file.h"
#include "base/settings.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    static Folders f =
        make_folders(fuzz::scratch_folder() + "home", fuzz::scratch_folder() + "none");
    // The config folder is created on the first input; each run then overwrites the settings file
    // in it.
    static bool made = create_folder(f.config);
    (void)made;
    fuzz::write_bytes(f.config + settings_file_name, data, size);
    Settings s;
    try {
        load_ini(s, f);
    } catch (const ConversionError&) {
    }
    // save_ini runs even after load_ini threw ConversionError, so partly loaded settings are
    // written back as well.
    save_ini(s, f);
    return 0;
}
