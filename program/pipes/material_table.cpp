/*
 * Loads a pipe material table from an ini file: display names come from language texts 800+i, and
 * alternative names come from the other language files and the file's mat_name keys. Each material
 * holds diameter texts, each paired with a velocity. Lookups match a text against the display
 * names first and then the alternative names, and keep the last match. set_units writes the unit
 * texts and limits, then loads the table of that unit system. Folder paths are joined without a
 * separator, so config_folder must end with one.
 */
#include "pipes/material_table.h"

#include "base/files.h"
#include "base/ini_file.h"

#include <algorithm>

namespace pelquor {

namespace {

int material_count(const Tmat_table& table) {
    return std::clamp(table.num_mat, 0, max_materials);
}

bool display_named(const Tmat_table& table, const std::string& material) {
    for (int i = 1; i <= material_count(table); ++i)
        if (table.mat[i].mat_name == material)
            return true;
    return false;
}

// The last material that carries the text among its other names; 0 none.
int32_t other_name_index(const Tmat_table& table, const std::string& material) {
    // An empty text never matches an alternative name.
    int32_t result = 0;
    if (material.empty())
        return 0;
    for (int i = 1; i <= material_count(table); ++i) {
        const auto& o = table.mat[i].other_names;
        if (std::find(o.begin(), o.end(), material) != o.end())
            result = i;
    }
    return result;
}

// The last matching diameter wins; 0 when the diameter is not listed.
int32_t velocity_of(const Tsingle_mat& m, const std::string& diameter) {
    int32_t result = 0;
    for (int j = 1; j <= std::clamp(m.dm, 0, max_diameters); ++j)
        if (m.n[j] == diameter)
            result = m.v[j];
    return result;
}

// Texts 801..820 of every other language file of the config folder.
std::vector<LangTexts> other_languages(const std::string& config_folder,
                                       const std::string& base_name) {
    std::vector<LangTexts> out;
    // The display language's own file is skipped, and unreadable files are left out. Each file
    // read gives one entry, whose texts 800+i are read by position.
    for (const std::string& name : list_by_mask(config_folder, "*.csv")) {
        if (name == base_name + ".csv")
            continue;
        std::string content;
        if (!read_file(config_folder + name, content))
            continue;
        out.emplace_back();
        out.back().load_text(content);
    }
    return out;
}

} // namespace

std::string pipetable_file(const std::string& config_folder, const std::string& base_name,
                           int m_unit) {
    // For example, metric with base name B tries B.usr and then B.tab; imperial tries english.isr
    // and then english.iab.
    const std::string base = m_unit == 1 ? std::string("english") : base_name;
    const std::string user = config_folder + base + (m_unit == 1 ? ".isr" : ".usr");
    if (file_exists(user))
        return user;
    return config_folder + base + (m_unit == 1 ? ".iab" : ".tab");
}

void load_pipetable_ini(Tmat_table& table, const std::string& config_folder,
                        const std::string& base_name, int m_unit, const LangTexts& texts) {
    const std::string file = pipetable_file(config_folder, base_name, m_unit);
    IniFile ini;
    std::string error;
    // Only a failure that reports an error throws; a silent failure goes on with an empty ini.
    if (!ini.load(file, &error) && !error.empty())
        throw ConversionError{"cannot read " + file + ": " + error};
    // A missing file reads as empty and fails here like a missing count.
    const int32_t number = ini_int(ini, file, "material", "number", "");
    table.num_mat = std::clamp(number, 0, max_materials);
    const std::vector<LangTexts> others = other_languages(config_folder, base_name);
    for (int i = 1; i <= table.num_mat; ++i) {
        Tsingle_mat& m = table.mat[i];
        const std::string section = "mat" + std::to_string(i);
        m.mat_name = texts(800 + i);
        // Cleared before refilling, so reloading the table does not pile up duplicate names.
        m.other_names.clear();
        for (const LangTexts& o : others)
            if (!o(800 + i).empty())
                m.other_names.push_back(o(800 + i));
        if (const std::string key = ini.read_string(section, "mat_name", ""); !key.empty())
            m.other_names.push_back(key);
        const int32_t dm = ini_int(ini, file, section, "dm", "");
        m.dm = std::clamp(dm, 0, max_diameters);
        for (int j = 1; j <= m.dm; ++j) {
            m.n[j] = ini.read_string(section, "n" + std::to_string(j), "");
            m.v[j] = ini_int(ini, file, section, "v" + std::to_string(j), "");
        }
    }
}

// The alternative names are searched only when the text is no display name. Among several
// materials with that display name, the last velocity found wins.
int32_t get_vel(const Tmat_table& table, const std::string& diameter, const std::string& material) {
    if (!display_named(table, material)) {
        const int32_t i = other_name_index(table, material);
        return i > 0 ? velocity_of(table.mat[i], diameter) : 0;
    }
    int32_t result = 0;
    for (int i = 1; i <= material_count(table); ++i) {
        const Tsingle_mat& m = table.mat[i];
        if (m.mat_name != material)
            continue;
        for (int j = 1; j <= std::clamp(m.dm, 0, max_diameters); ++j)
            if (m.n[j] == diameter)
                result = m.v[j];
    }
    return result;
}

int32_t get_mat_index(const Tmat_table& table, const std::string& material) {
    int32_t result = 0;
    for (int i = 1; i <= material_count(table); ++i)
        if (table.mat[i].mat_name == material)
            result = i;
    // A display name takes priority; the alternative names are searched only when no display name
    // matches.
    return result != 0 ? result : other_name_index(table, material);
}

std::string material_display_name(const Tmat_table& table, const std::string& material) {
    const int32_t i = get_mat_index(table, material);
    return i > 0 ? table.mat[i].mat_name : material;
}

// Identical texts count as the same even when neither is known. Otherwise both must resolve to the
// same non-zero index, for example when one is material 3's display name and the other one of its
// alternative names.
bool same_material(const Tmat_table& table, const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    const int32_t i = get_mat_index(table, a);
    return i > 0 && i == get_mat_index(table, b);
}

int32_t get_dia_index(const Tmat_table& table, int32_t mat_index, const std::string& diameter) {
    if (mat_index < 1 || mat_index > std::clamp(table.num_mat, 0, max_materials))
        return 0;
    const Tsingle_mat& m = table.mat[mat_index];
    int32_t result = 0;
    const int dm = std::clamp(m.dm, 0, max_diameters);
    for (int j = 1; j <= dm; ++j)
        if (m.n[j] == diameter)
            result = j;
    return result;
}

std::vector<std::string> material_choices(const Tmat_table& table) {
    std::vector<std::string> out;
    for (int i = 1; i <= std::clamp(table.num_mat, 0, max_materials); ++i)
        out.push_back(table.mat[i].mat_name);
    return out;
}

std::vector<std::string> diameter_choices(const Tmat_table& table, int32_t mat_index) {
    std::vector<std::string> out;
    if (mat_index < 1 || mat_index > std::clamp(table.num_mat, 0, max_materials))
        return out;
    const Tsingle_mat& m = table.mat[mat_index];
    for (int j = 1; j <= std::clamp(m.dm, 0, max_diameters); ++j)
        out.push_back(m.n[j]);
    return out;
}

// 0.3048 m is exactly one international foot.
double meter2feet(double metres) {
    return metres / 0.3048;
}
double feet2meter(double feet) {
    return feet * 0.3048;
}

void apply_unit_texts(UnitState& units, int m_unit) {
    // Every m_unit other than 1 gets the metric texts and limits.
    if (m_unit == 1) {
        units.unit_length = "ft";
        units.unit_diameter = "\"";
        units.unit_velocity = "ft/s";
        units.vel_max = 6000;
        units.vel_min = 650;
    } else {
        units.unit_length = "m";
        units.unit_diameter = "mm";
        units.unit_velocity = "m/s";
        units.vel_max = 1400;
        units.vel_min = 200;
    }
}

void set_units(UnitState& units, Tmat_table& table, int m_unit, const std::string& config_folder,
               const std::string& language, const LangTexts& texts) {
    // The unit texts are written before the load, so if load_pipetable_ini throws, the new texts
    // stay paired with a partly read table.
    apply_unit_texts(units, m_unit);
    load_pipetable_ini(table, config_folder, language, m_unit, texts);
}

} // namespace pelquor
