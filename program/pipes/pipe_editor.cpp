/*
 * Keeps the pipe page's section boxes and the group's current pipe in step, without any widgets.
 * Data runs two ways. update_pipe_sections_from_open fills the boxes from the pipe's sections and
 * records each one as loaded. update_pipe_sections reads the shown boxes back into the sections,
 * sums the length and calls the save callback. List choices, length and velocity inputs, a repeat
 * release, and adding or removing a section change a box and then read every shown box; a click on
 * the hand-velocity box changes only the box. Each read checks PipeEditor's parsing_group and
 * page_open flags, and rohr_tabelle must set page_open before any read can write.
 */
#include "pipes/pipe_editor.h"

#include "base/ini_file.h"
#include "base/numbers.h"
#include "groups/group_file.h"
#include "position/gps_distance.h"

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

// Counts the sections the page shows, clamped to 0..max_sections. Unlike pipe_editable, this
// accepts actual_pipe up to max_pipes + 1, so the slot past the ordinary pipes can be shown even
// though it is never written. An actual_pipe outside that range shows no boxes.
int shown_sections(const GroupState& g) {
    const auto& s = g.corr_log_set;
    if (s.actual_pipe < 1 || s.actual_pipe > max_pipes + 1)
        return 0;
    return std::clamp(s.pipes[s.actual_pipe].sections, 0, max_sections);
}

// Box numbers are 1-based like e.box and pipe.pipe, so 0 and anything past max_sections are
// refused.
bool valid_box(int k) {
    return k >= 1 && k <= max_sections;
}

// A box as a new section starts: the table's first material and diameter.
SectionBox default_box(const Tmat_table& table) {
    // With an empty table the box keeps the SectionBox defaults: no material or diameter selected
    // (-1) and the "100" texts. Table materials are 1-based, so table material 1 is list item 0.
    SectionBox b;
    if (table.num_mat >= 1) {
        b.material_item = 0;
        b.diameters = diameter_choices(table, 1);
        b.diameter_item = b.diameters.empty() ? -1 : 0;
    }
    return b;
}

bool is_length(RepeatKind k) {
    return k == RepeatKind::length_up || k == RepeatKind::length_down;
}

// A -1 selection or an index past the list gives an empty string, which every caller treats as no
// choice.
std::string item_text(const std::vector<std::string>& items, int item) {
    return item >= 0 && item < static_cast<int>(items.size()) ? items[static_cast<size_t>(item)]
                                                              : std::string();
}

// The material the box's list shows; empty when it shows none.
std::string chosen_material(const PipeEditor& e, int k) {
    return item_text(material_items(e, k), e.box[k].material_item);
}

std::string chosen_diameter(const SectionBox& b) {
    return item_text(b.diameters, b.diameter_item);
}

// Diameters of material item `item` of box k: the table's, and the section's
// own diameter when the table does not list it for the section's material.
std::vector<std::string> box_diameters(const Tmat_table& table, const PipeEditor& e, int k,
                                       int item) {
    // The table material index is the list item plus one. An item past the table's materials is
    // the unlisted one: the table gives it no diameters, so its list holds only the loaded
    // diameter. Example: with materials A and B and an unlisted X loaded at diameter 150, item 2
    // gives an empty list from the table and material X. If same_material matches X to the loaded
    // X, the list becomes {150}. The loaded diameter is appended only when it is not blank and not
    // already listed.
    const SectionBox& b = e.box[k];
    std::vector<std::string> out;
    if (item >= 0 && item < static_cast<int>(e.materials.size()))
        out = diameter_choices(table, item + 1);
    const std::string material = item_text(material_items(e, k), item);
    if (b.loaded && !material.empty() && same_material(table, material, b.loaded->material) &&
        !trim(b.loaded->diameter).empty() &&
        std::find(out.begin(), out.end(), b.loaded->diameter) == out.end())
        out.push_back(b.loaded->diameter);
    return out;
}

// The section's own material and diameter, as it came into the box with a
// table velocity: it keeps that velocity whatever the table says.
bool own_table_choice(const Tmat_table& table, const SectionBox& b, const std::string& material,
                      const std::string& diameter) {
    // A loaded section that had a hand velocity never counts as its own table choice, so its
    // stored velocity is not reused as a table velocity.
    return b.loaded && !b.loaded->man && same_material(table, material, b.loaded->material) &&
           diameter == b.loaded->diameter;
}

// The chosen material as the section stores it: the text it was loaded with
// while the choice is still that material (a group written in another
// language keeps its file as it was).
std::string stored_material(const Tmat_table& table, const SectionBox& b,
                            const std::string& material) {
    // When same_material matches the choice to the loaded material, the loaded text is written
    // back instead of the list's text.
    if (b.loaded && same_material(table, material, b.loaded->material))
        return b.loaded->material;
    return material;
}

} // namespace

// Only an ordinary pipe can be written. Slot 0, any slot after pipes_count (the max_pipes + 1 slot
// among them) and a pipes_count above max_pipes are refused.
bool pipe_editable(const GroupState& g) {
    const auto& s = g.corr_log_set;
    return s.actual_pipe >= 1 && s.actual_pipe <= s.pipes_count && s.pipes_count <= max_pipes;
}

// Length, velocity and man of each box stay as they are; only the lists and the memories of the
// pipe are reset. A caller that wants the pipe shown again must load it afterwards.
void prepare_table_fields(PipeEditor& e, const Tmat_table& table) {
    e.materials = material_choices(table);
    for (int k = 1; k <= max_sections; ++k) {
        const SectionBox fresh = default_box(table);
        SectionBox& b = e.box[k];
        b.material_item = fresh.material_item;
        b.diameters = fresh.diameters;
        b.diameter_item = fresh.diameter_item;
        b.loaded.reset();
        b.unlisted_material.clear();
        b.before_toggle.reset();
    }
}

// The unlisted material, when there is one, is appended last, so its item index equals
// e.materials.size(). update_pipe_sections_from_open relies on this when it selects it.
std::vector<std::string> material_items(const PipeEditor& e, int k) {
    std::vector<std::string> items = e.materials;
    if (valid_box(k) && !e.box[k].unlisted_material.empty())
        items.push_back(e.box[k].unlisted_material);
    return items;
}

void update_pipe_sections(EditorEnv& env, PipeEditor& e) {
    if (e.parsing_group || !e.page_open || !pipe_editable(env.g))
        return;
    Ttotal_pipe& pipe = env.g.corr_log_set.pipes[env.g.corr_log_set.actual_pipe];
    // The total is rebuilt from zero as the sum of the shown sections only.
    pipe.length = 0;
    const int n = std::clamp(pipe.sections, 0, max_sections);
    for (int k = 1; k <= n; ++k) {
        SectionBox& b = e.box[k];
        Tsection& s = pipe.pipe[k];
        // A click on CB_ followed by this read is an edit now.
        b.before_toggle.reset();
        // An unchanged length text gives back the exact loaded float, so a read does not round the
        // stored length to its displayed text. Text that isFloat rejects leaves the section's
        // length as it was.
        if (b.loaded && b.length == b.loaded->length_text)
            s.length = b.loaded->length;
        else if (isFloat(b.length))
            s.length = my_StrToFloat(b.length);
        s.man = b.man;
        const std::string material = chosen_material(e, k);
        if (b.man) {
            if (!material.empty()) {
                s.material = stored_material(env.table, b, material);
                s.diameter = chosen_diameter(b);
            }
            // Text that parse_int rejects, or a number outside the int32 range, leaves s.vel as it
            // was.
            long long v = 0;
            if (parse_int(b.velocity, v) && v >= INT32_MIN && v <= INT32_MAX)
                s.vel = static_cast<int32_t>(v);
        } else if (!material.empty()) {
            s.material = stored_material(env.table, b, material);
            s.diameter = chosen_diameter(b);
            // A table choice gets its velocity in this order. First comes the loaded section's own
            // velocity while the box still shows its loaded material and diameter. Next comes the
            // table's velocity, where a zero from get_vel counts as no entry. Last, the old s.vel
            // stays and a message is shown. The box then shows whatever s.vel became.
            if (own_table_choice(env.table, b, s.material, s.diameter)) {
                s.vel = b.loaded->vel;
            } else if (const int32_t v = get_vel(env.table, s.diameter, s.material); v != 0) {
                s.vel = v;
            } else {
                env.dialogs.message(env.texts(text_no_table_velocity));
            }
            b.velocity = std::to_string(s.vel);
        } else {
            b.velocity = std::to_string(s.vel);
        }
        pipe.length += s.length;
    }
    e.total_text = decimal_correct(pipe.length) + env.units.unit_length;
    // save is empty by default in EditorEnv. Every read that gets past the first check stores the
    // group, including the reads after a repeat release and after opening a pipe without sections.
    if (env.save)
        env.save();
}

// Unlike update_pipe_sections, this has no page_open or parsing_group check and accepts the
// max_pipes + 1 slot, so any shown pipe can be loaded. It writes to the pipe only to recompute its
// length.
void update_pipe_sections_from_open(EditorEnv& env, PipeEditor& e) {
    auto& set = env.g.corr_log_set;
    if (set.actual_pipe < 1 || set.actual_pipe > max_pipes + 1)
        return;
    e.materials = material_choices(env.table);
    Ttotal_pipe& pipe = set.pipes[set.actual_pipe];
    pipe.length = 0;
    const int n = std::clamp(pipe.sections, 0, max_sections);
    for (int k = 1; k <= n; ++k) {
        SectionBox& b = e.box[k];
        const Tsection& s = pipe.pipe[k];
        // A hand velocity keeps its material and diameter: they still say
        // what the pipe is (its colour, the section list, the report).
        b.man = s.man;
        b.length = decimal_correct(s.length);
        b.loaded = SectionBox::Loaded{s.length, b.length, s.material, s.diameter, s.vel, s.man};
        b.before_toggle.reset();
        b.unlisted_material.clear();
        // get_mat_index is 1-based, and a value above 0 means a listed material. A non-blank
        // unknown name becomes the extra last item (index e.materials.size()); a blank name leaves
        // no selection.
        const int32_t i = get_mat_index(env.table, s.material);
        if (i > 0) {
            b.material_item = i - 1;
        } else if (!trim(s.material).empty()) {
            b.unlisted_material = s.material;
            b.material_item = static_cast<int>(e.materials.size());
        } else {
            b.material_item = -1;
        }
        b.diameters.clear();
        // A stored diameter that the list does not hold leaves no diameter selected (-1).
        b.diameter_item = -1;
        if (b.material_item >= 0) {
            // This must come after b.loaded and unlisted_material are set, because box_diameters
            // uses both to list the section's own diameter; without them an unlisted diameter
            // would be missing.
            b.diameters = box_diameters(env.table, e, k, b.material_item);
            // The last match, as get_dia_index finds it.
            for (int j = static_cast<int>(b.diameters.size()) - 1; j >= 0; --j)
                if (b.diameters[static_cast<size_t>(j)] == s.diameter) {
                    b.diameter_item = j;
                    break;
                }
        }
        // Hand and table sections alike show the stored velocity as loaded.
        b.velocity = std::to_string(s.vel);
        pipe.length += s.length;
    }
    e.total_text = decimal_correct(pipe.length) + env.units.unit_length;
}

// Recounts the shown boxes, then reads them into the pipe; the read writes only while the page is
// open.
void setup_pipe_table(EditorEnv& env, PipeEditor& e) {
    e.shown = shown_sections(env.g);
    update_pipe_sections(env, e);
}

// parsing_group is held only for the load. While it is set, every user handler and every read
// returns at once.
void setup_pipe_table_from_open(EditorEnv& env, PipeEditor& e) {
    e.shown = shown_sections(env.g);
    e.parsing_group = true;
    update_pipe_sections_from_open(env, e);
    e.parsing_group = false;
}

// The bound uses material_items, so the unlisted item can be chosen again. A new material always
// selects its first diameter, or none when the list is empty.
void material_chosen(EditorEnv& env, PipeEditor& e, int k, int item) {
    if (e.parsing_group || !valid_box(k) || item < 0 ||
        item >= static_cast<int>(material_items(e, k).size()))
        return;
    SectionBox& b = e.box[k];
    b.material_item = item;
    b.diameters = box_diameters(env.table, e, k, item);
    b.diameter_item = b.diameters.empty() ? -1 : 0;
    update_pipe_sections(env, e);
}

// Only an index into the box's current diameter list is accepted.
void diameter_chosen(EditorEnv& env, PipeEditor& e, int k, int item) {
    if (e.parsing_group || !valid_box(k) || item < 0 ||
        item >= static_cast<int>(e.box[k].diameters.size()))
        return;
    e.box[k].diameter_item = item;
    update_pipe_sections(env, e);
}

void hand_velocity(EditorEnv& env, PipeEditor& e, int k, bool checked, int32_t assi_vel) {
    if (e.parsing_group || !valid_box(k))
        return;
    SectionBox& b = e.box[k];
    // A click reporting the state the box already has changes nothing and keeps before_toggle.
    if (checked == b.man)
        return;
    b.man = checked;
    // If before_toggle is still set, no read has happened since the last click, so this click
    // undoes that one: the lists and velocity text come back, and man has already flipped back
    // above.
    if (b.before_toggle) {
        b.material_item = b.before_toggle->material_item;
        b.diameters = b.before_toggle->diameters;
        b.diameter_item = b.before_toggle->diameter_item;
        b.velocity = b.before_toggle->velocity;
        b.before_toggle.reset();
    } else {
        // The box as it was before this click is kept for a second click. The next read clears it,
        // and from then on the click counts as an edit.
        b.before_toggle =
            SectionBox::Choice{b.material_item, b.diameters, b.diameter_item, b.velocity};
        if (!checked) {
            // The table gives the velocity now: the lists must show a choice.
            if (chosen_material(e, k).empty() && !e.materials.empty()) {
                b.material_item = 0;
                b.diameters = box_diameters(env.table, e, k, 0);
                b.diameter_item = b.diameters.empty() ? -1 : 0;
            }
            // If the table has no velocity for the choice (get_vel gives 0), the box keeps its
            // previous velocity text.
            const std::string m = chosen_material(e, k), d = chosen_diameter(b);
            if (own_table_choice(env.table, b, m, d))
                b.velocity = std::to_string(b.loaded->vel);
            else if (const int32_t v = get_vel(env.table, d, m); v != 0)
                b.velocity = std::to_string(v);
        }
    }
    // This runs after either branch, so a measured velocity also replaces one brought back by a
    // second click. Only 200..1500 is taken; other values leave the text as it is.
    if (checked && assi_vel > 199 && assi_vel < 1501)
        b.velocity = std::to_string(assi_vel);
    // A click is no edit yet: the boxes are read at the next change.
}

bool get_input(Dialogs& dialogs, const LangTexts& texts, const std::string& i_label,
               std::string& val, const std::string& format) {
    const auto answer = dialogs.input("TrevoPelquor", i_label, val);
    if (!answer)
        return false;
    // Each character is checked. A format other than "integer" or "float" accepts everything, and
    // an empty answer passes because all_of is true on empty text. Points and commas may repeat,
    // so "1,2.3" passes the float check.
    auto allowed = [&](char c) {
        if (format == "integer")
            return c >= '0' && c <= '9';
        if (format == "float")
            return (c >= '0' && c <= '9') || c == ',' || c == '.';
        return true;
    };
    if (!std::all_of(answer->begin(), answer->end(), allowed)) {
        dialogs.message(texts(text_invalid_value));
        return false;
    }
    // val changes only when the answer is accepted; on cancel or refusal it keeps the caller's
    // text.
    val = *answer;
    return true;
}

float length_limit(int m_unit) {
    return m_unit == 1 ? 6000.0f : 2000.0f;
}

void check_l(EditorEnv& env, PipeEditor& e, int k) {
    if (!valid_box(k))
        return;
    SectionBox& b = e.box[k];
    // The dialog opens with the box's current text.
    const auto answer = env.dialogs.input(env.texts(text_length), " ", b.length);
    if (!answer)
        return;
    // Unlike isFloat this lets "nan", "inf" and negative numbers through so
    // that they can be refused.
    const auto v = typed_number(*answer);
    // Text that typed_number cannot read is dropped silently; only a readable value outside the
    // range gets the message.
    if (!v)
        return;
    const float limit = length_limit(env.m_unit);
    // A single section may be anything from 0 up to the unit's limit, inclusive; NaN, infinities
    // and negatives are refused.
    if (!std::isfinite(*v) || *v < 0 || *v > limit) {
        env.dialogs.message(env.texts(text_invalid_value));
        return;
    }
    b.length = general_text(*v, 15); // up to 15 significant digits as typed
    update_pipe_sections(env, e);
    // The section passed, but the pipe's sum may not. Example: with a limit of 2000 m, other
    // sections summing to 1500 m and 800 typed, the total is 2300, so this box is set to 0 and
    // read again, leaving 1500. The pipe_editable check guards the index when the read was
    // skipped.
    if (pipe_editable(env.g) &&
        env.g.corr_log_set.pipes[env.g.corr_log_set.actual_pipe].length > limit) {
        env.dialogs.message(env.texts(text_invalid_value));
        b.length = "0";
        update_pipe_sections(env, e);
    }
}

void check_v(EditorEnv& env, PipeEditor& e, int k) {
    // Only a box with a hand velocity takes a typed velocity.
    if (!valid_box(k) || !e.box[k].man)
        return;
    SectionBox& b = e.box[k];
    std::string val = b.velocity;
    if (!get_input(env.dialogs, env.texts, env.texts(text_velocity), val, "integer"))
        return;
    long long v = 0;
    // Both bounds are exclusive: a value equal to vel_min or vel_max is refused, even though the
    // message shows the bounds themselves.
    if (parse_int(val, v) && v > env.units.vel_min && v < env.units.vel_max) {
        b.velocity = std::to_string(v);
        update_pipe_sections(env, e);
        return;
    }
    env.dialogs.message(env.texts(text_velocity_range) + " " + std::to_string(env.units.vel_min) +
                        " - " + std::to_string(env.units.vel_max));
}

bool start_repeat(EditorEnv& env, PipeEditor& e, int k, RepeatKind kind) {
    // The box must be one that is currently shown (k <= shown).
    if (!valid_box(k) || k > e.shown || kind == RepeatKind::none)
        return false;
    if (!is_length(kind) && !e.box[k].man)
        return false;
    e.repeat = kind;
    e.repeat_box = k;
    // Length steps start at 0.1 and velocity steps at 1; repeat_tick makes them grow.
    e.step = is_length(kind) ? 0.1f : 1.0f;
    repeat_tick(env, e);
    return true;
}

void repeat_tick(EditorEnv& env, PipeEditor& e) {
    if (e.repeat == RepeatKind::none || !valid_box(e.repeat_box))
        return;
    SectionBox& b = e.box[e.repeat_box];
    const float step = e.step;
    if (is_length(e.repeat)) {
        if (isFloat(b.length)) {
            const float value = my_StrToFloat(b.length);
            // The length moves only if it stays strictly inside 0..1000 after the step: up needs
            // value < 1000 - step and down needs value > step. Near a bound there is no move
            // rather than a clamp. This cap of 1000 applies whatever length_limit says. Example:
            // "100" with steps 0.1, 0.6 and 1.1 gives 100.1, 100.7 and 101.8 before
            // decimal_correct formats them.
            if (e.repeat == RepeatKind::length_up && value < 1000.0f - step)
                b.length = decimal_correct(value + step);
            else if (e.repeat == RepeatKind::length_down && value > 0.0f + step)
                b.length = decimal_correct(value - step);
        }
        // The step grows even when nothing moved, so the field moves faster the longer the button
        // is held.
        e.step += 0.5f;
        return;
    }
    long long v = 0;
    // Velocity follows the same strict rule with the unit bounds. Value 1499, step 1 and a vel_max
    // of 1500 make no move, so the arrows never reach a bound, just as check_v refuses them. With
    // steps 1, 2 and 3, a velocity of 100 becomes 101, 103 and 106.
    if (parse_int(b.velocity, v)) {
        const float value = static_cast<float>(v);
        const auto vel_max = static_cast<float>(env.units.vel_max);
        const auto vel_min = static_cast<float>(env.units.vel_min);
        if (e.repeat == RepeatKind::velocity_up && value < vel_max - step)
            b.velocity = std::to_string(static_cast<long long>(value + step));
        else if (e.repeat == RepeatKind::velocity_down && value > vel_min + step)
            b.velocity = std::to_string(static_cast<long long>(value - step));
    }
    e.step += 1.0f;
}

void stop_repeat(EditorEnv& env, PipeEditor& e) {
    if (e.repeat == RepeatKind::none)
        return;
    // During a repeat the boxes changed only as text; this read is what writes them into the pipe.
    e.repeat = RepeatKind::none;
    update_pipe_sections(env, e);
}

int section_room(int work_area_height) {
    return work_area_height >= 601 ? max_sections : 6;
}

bool add_section(EditorEnv& env, PipeEditor& e, int work_area_height) {
    if (!pipe_editable(env.g))
        return false;
    Ttotal_pipe& pipe = env.g.corr_log_set.pipes[env.g.corr_log_set.actual_pipe];
    // How many sections a pipe may have depends on the screen height, so a small screen stops at 6
    // sections.
    if (pipe.sections >= section_room(work_area_height))
        return false;
    // std::max guards against a negative count. The new box starts from the table defaults, not
    // from whatever was last in that slot, and setup_pipe_table then shows it and reads it into
    // the new section.
    pipe.sections = std::max(pipe.sections, 0) + 1;
    e.box[pipe.sections] = default_box(env.table);
    setup_pipe_table(env, e);
    return true;
}

bool remove_section(EditorEnv& env, PipeEditor& e) {
    if (!pipe_editable(env.g))
        return false;
    Ttotal_pipe& pipe = env.g.corr_log_set.pipes[env.g.corr_log_set.actual_pipe];
    // At least one section always remains.
    if (pipe.sections <= 1)
        return false;
    // std::min first clamps an out-of-range count. Only the count drops; the removed section's
    // slot in pipe.pipe and its box keep their contents.
    pipe.sections = std::min(pipe.sections, max_sections) - 1;
    setup_pipe_table(env, e);
    return true;
}

int append_pipe(GroupState& g, Dialogs& dialogs, const LangTexts& texts, int32_t log1,
                int32_t log2) {
    auto& s = g.corr_log_set;
    // Both loggers must be valid 1-based slots and must differ.
    if (log1 < 1 || log1 > max_loggers || log2 < 1 || log2 > max_loggers || log1 == log2)
        return 0;
    // A negative count is refused in the same way as a full one.
    if (s.pipes_count >= max_pipes || s.pipes_count < 0) {
        dialogs.message(texts(text_pipes_full));
        return 0;
    }
    // Pipes are 1-based, so the first one goes to slot 1. The slot is reset to a default
    // Ttotal_pipe, so nothing of an earlier pipe in it survives, and the new pipe becomes current.
    const int slot = ++s.pipes_count;
    s.pipes[slot] = Ttotal_pipe{};
    s.pipes[slot].log1 = log1;
    s.pipes[slot].log2 = log2;
    s.actual_pipe = slot;
    return slot;
}

std::optional<float> length_from_positions(const GroupState& g, int32_t log1, int32_t log2,
                                           int m_unit) {
    if (log1 < 1 || log1 > max_loggers || log2 < 1 || log2 > max_loggers)
        return std::nullopt;
    const Tcorr_log& a = g.corr_log_set.corr_log[log1];
    const Tcorr_log& b = g.corr_log_set.corr_log[log2];
    // All four coordinates must read as numbers; a single bad text gives no length.
    for (const std::string* t : {&a.latitude, &a.longitude, &b.latitude, &b.longitude})
        if (!isFloat(*t))
            return std::nullopt;
    float d = gps2distance(my_StrToFloat(a.latitude), my_StrToFloat(a.longitude),
                           my_StrToFloat(b.latitude), my_StrToFloat(b.longitude));
    // The fields are read in the length unit; the distance comes in metres.
    if (m_unit == 1)
        d = static_cast<float>(meter2feet(d));
    return d;
}

bool open_pipe_for_pair(EditorEnv& env, PipeEditor& e, PipeState& p, int32_t log1, int32_t log2) {
    // pipe_valid is cleared on every open; in this code only back_from_table sets it again, and
    // only for an editable pipe.
    p.pipe_valid = false;
    // If check4pipe reports a pipe for the pair, its sections are loaded into the boxes. Otherwise
    // a new pipe is appended, and if that fails nothing is opened.
    if (check4pipe(env.g, p, log1, log2))
        setup_pipe_table_from_open(env, e);
    else if (append_pipe(env.g, env.dialogs, env.texts, log1, log2) == 0)
        return false;
    // Both paths reach this call. For an existing pipe it loads the boxes once more and opens the
    // page.
    rohr_tabelle(env, e);
    return true;
}

void rohr_tabelle(EditorEnv& env, PipeEditor& e) {
    if (!pipe_editable(env.g))
        return;
    // page_open is set before any read so that the read for a new pipe may write.
    e.page_open = true;
    Ttotal_pipe& pipe = env.g.corr_log_set.pipes[env.g.corr_log_set.actual_pipe];
    if (pipe.sections > 0) {
        setup_pipe_table_from_open(env, e);
        return;
    }
    // A pipe without sections gets one default box. Its length comes from the logger positions
    // when both have numbers, and otherwise stays at the default text; setup_pipe_table then
    // writes and saves it.
    pipe.sections = 1;
    e.materials = material_choices(env.table);
    e.box[1] = default_box(env.table);
    if (auto d = length_from_positions(env.g, pipe.log1, pipe.log2, env.m_unit))
        e.box[1].length = decimal_correct(*d);
    setup_pipe_table(env, e);
}

ViewWindow back_from_table(EditorEnv& env, PipeEditor& e, PipeState& p) {
    // The repeat is dropped without a read of its own, because setup_pipe_table reads every box
    // anyway. page_open is cleared only after that last read, which needs it.
    e.repeat = RepeatKind::none;
    if (pipe_editable(env.g)) {
        p.pipe_valid = true;
        setup_pipe_table(env, e);
    }
    // The section list is refreshed even for a pipe that cannot be edited.
    pipeseclist_refresh(env.g, p);
    e.page_open = false;
    return pipe_view(p.pipe_lo, p.pipe_span, p.tolerance);
}

} // namespace pelquor
