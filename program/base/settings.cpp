/*
 * Finds the user's documents folder, derives the program's folder tree from it, seeds the config
 * folder from the shipped copy, and reads and writes the settings INI key by key. load_ini,
 * save_ini and reset_folders all take their paths from a Folders built by make_folders. The
 * version read by load_ini stays in Settings for the whole run; it decides check_updates at start
 * and saves_on_close at the end.
 */
#include "base/settings.h"

#include "base/files.h"
#include "base/ini_file.h"

#include <cstdlib>

namespace pelquor {

std::string documents_from_user_dirs(const std::string& home, const std::string& user_dirs) {
    const std::string fallback = home + "/Documents";
    std::string found;
    size_t pos = 0;
    // Every matching line overwrites found, so the last valid one wins.
    while (pos < user_dirs.size()) {
        size_t nl = user_dirs.find('\n', pos);
        std::string line =
            trim(user_dirs.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        pos = nl == std::string::npos ? user_dirs.size() : nl + 1;
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string v = line.substr(key.size());
        // The value is "$HOME/..." or an absolute path, in double quotes.
        if (v.size() < 2 || v.front() != '"' || v.back() != '"')
            continue;
        v = v.substr(1, v.size() - 2);
        // With home "/home/a", "$HOME/Docs/" becomes "/home/a/Docs"; "$HOMEX" is neither expanded
        // nor absolute, so it is skipped.
        if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/'))
            v = home + v.substr(5);
        else if (v.empty() || v[0] != '/')
            continue;
        // A lone "/" is kept whole.
        while (v.size() > 1 && v.back() == '/')
            v.pop_back();
        // Documents set to the home folder itself means "no such folder".
        found = v == home ? std::string() : v;
    }
    // found is empty when no line qualified or when the last valid one named home itself; both
    // cases give home + "/Documents".
    return found.empty() ? fallback : found;
}

std::string documents_folder() {
    if (const char* h = std::getenv("TREVOPELQUOR_HOME"); h && *h)
        return h;
    const char* home_env = std::getenv("HOME");
    // Without HOME, paths are relative to the working folder.
    const std::string home = home_env && *home_env ? home_env : ".";
    // The desktop's user-dirs file, as the desktop itself reads it.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of home + "/.config".
    const std::string file =
        (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::string content;
    // A missing or unreadable file gives empty text, and so the fallback.
    if (!file_exists(file) || !read_file(file, content))
        content.clear();
    return documents_from_user_dirs(home, content);
}

Folders make_folders(const std::string& documents, const std::string& shipped_config) {
    Folders f;
    f.documents = documents;
    // Both separator kinds are removed: "/home/a/Documents/" gives maker
    // "/home/a/Documents/Trevolant/".
    while (f.documents.size() > 1 && (f.documents.back() == '/' || f.documents.back() == '\\'))
        f.documents.pop_back();
    f.maker = f.documents + "/Trevolant/";
    f.program = f.maker + "TrevoPelquor/";
    f.config = f.program + "config/";
    f.default_data = f.program + "data/";
    f.shipped_config = with_separator(shipped_config);
    return f;
}

bool setup_folders(const Folders& f, std::string* error) {
    if (!create_folder(f.maker, error) || !create_folder(f.program, error))
        return false;
    // An existing config folder only gets the shipped .csv and .tab files copied in, so the
    // settings file and other files there stay; a config folder that does not exist yet is copied
    // whole.
    if (folder_exists(f.config)) {
        copy_by_mask(f.shipped_config, f.config, "*.csv");
        copy_by_mask(f.shipped_config, f.config, "*.tab");
    } else if (folder_exists(f.shipped_config)) {
        copy_folder(del_last_char(f.shipped_config), del_last_char(f.config));
    }
    return true;
}

void load_ini(Settings& s, const Folders& f) {
    const std::string file = f.config + settings_file_name;
    IniFile ini;
    // The load result is ignored: a missing file leaves the INI empty, and every read below takes
    // its default.
    ini.load(file);
    auto str = [&](const char* sec, const char* key, const std::string& def) {
        return ini.read_string(sec, key, def);
    };
    // Bad integer text throws here and stops the load; fields set above keep their new values.
    auto num = [&](const char* sec, const char* key, const char* def) {
        return ini_int(ini, file, sec, key, def);
    };
    s.label = str("user", "label", "Trevolant");
    s.logo = str("user", "logo", "");
    s.language = str("user", "language", "english");
    s.m_unit = static_cast<uint8_t>(num("user", "m_unit", "0"));
    s.script_prefix = str("user", "script_prefix", "");
    if (s.language == "Chinese") {
        std::string p = s.script_prefix;
        // The last five characters are replaced: "map.html" becomes "map_baidu.html", and a prefix
        // shorter than five becomes "_baidu.html" alone.
        p = p.size() >= 5 ? p.substr(0, p.size() - 5) : std::string();
        s.script_prefix = p + "_baidu.html";
    }
    s.data_dir = str("files", "data_dir", f.default_data);
    // A key that is present but empty still falls back to the default folder.
    if (s.data_dir.empty())
        s.data_dir = f.default_data;
    s.data_dir = with_separator(s.data_dir);
    s.version = str("system", "version", "");
    s.tolerance = num("user", "tolerance", "10");
    s.skin_index = num("system", "skin_index", "0");
    s.last_node = str("user", "last_node", "");
    s.easygo = ini_bool(ini, file, "system", "easygo", "0");
    s.drawpipelines = ini_bool(ini, file, "system", "drawpipelines", "1");
    s.com_port = str("system", "com_port", "");
    s.com_baud = num("system", "com_baud", "4800");
    // A zero or negative speed from the file falls back to 4800.
    if (s.com_baud <= 0)
        s.com_baud = 4800;
    s.com_frame = str("system", "com_frame", "8N1");
    s.position_server = str("user", "position_server", "");
    s.coh_height = num("user", "coh_height", "120");
    s.map_type = num("system", "map_type", "1");
}

bool save_ini(const Settings& s, const Folders& f, std::string* error) {
    const std::string file = f.config + settings_file_name;
    IniFile ini;
    std::string read_error;
    // A missing file leaves read_error empty, so a first save creates the file; only an unreadable
    // file stops the save.
    ini.load(file, &read_error);
    if (!read_error.empty()) {
        // Never replace a file we could not read: its other keys would be lost.
        if (error)
            *error = read_error;
        return false;
    }
    ini.write_string("user", "label", s.label);
    ini.write_string("user", "logo", s.logo);
    ini.write_string("user", "language", s.language);
    ini.write_string("files", "data_dir", s.data_dir);
    ini.write_string("user", "m_unit", std::to_string(s.m_unit));
    ini.write_string("user", "coh_height", std::to_string(s.coh_height));
    ini.write_string("system", "skin_index", std::to_string(s.skin_index));
    ini.write_string("system", "map_type", std::to_string(s.map_type));
    ini.write_string("system", "easygo", bool_text(s.easygo));
    ini.write_string("system", "drawpipelines", bool_text(s.drawpipelines));
    ini.write_string("system", "com_port", s.com_port);
    // Only a choice is written: the file of a receiver at 4800 8N1 stays as it was.
    if (s.com_baud != 4800 || ini.has_key("system", "com_baud"))
        ini.write_string("system", "com_baud", std::to_string(s.com_baud));
    if (s.com_frame != "8N1" || ini.has_key("system", "com_frame"))
        ini.write_string("system", "com_frame", s.com_frame);
    // The program's version is stored, not s.version, so the next start on this version passes
    // check_updates.
    ini.write_string("system", "version", program_version);
    ini.write_string("user", "tolerance", std::to_string(s.tolerance));
    ini.write_string("user", "last_node", s.last_node);
    // The folder must exist before the file is written into it.
    if (!create_folder(f.config, error))
        return false;
    return ini.save(file, error);
}

bool reset_folders(const Settings& s, const Folders& f, std::string* error) {
    if (!create_folder(f.maker, error) || !create_folder(f.program, error))
        return false;
    // Deleting first drops files that the shipped copy does not have.
    if (folder_exists(f.config))
        delete_folder(del_last_char(f.config));
    // Without a shipped folder this returns true at once and saves nothing.
    if (!folder_exists(f.shipped_config))
        return true;
    copy_folder(del_last_char(f.shipped_config), del_last_char(f.config));
    return save_ini(s, f, error);
}

void check_updates(const Settings& s, const Folders& f, Dialogs& dialogs) {
    if (s.version == program_version)
        return;
    dialogs.message("Softwareupdate...");
    std::string error;
    // An error from either step is shown; s.version keeps the old value, so saves_on_close is
    // false for the rest of this run.
    if (!reset_folders(s, f, &error) || !save_ini(s, f, &error))
        dialogs.error(error);
}

bool saves_on_close(const Settings& s) {
    return s.version == program_version;
}

} // namespace pelquor
