// The pipe editor without its widgets: what the ten section boxes of the pipe
// page hold, reading them into the current pipe and filling them from it, the
// length and velocity inputs, hold-to-repeat, adding and removing sections,
// and opening and leaving the page.
#pragma once

#include "analysis/view_window.h"
#include "base/language.h"
#include "base/seams.h"
#include "groups/group_model.h"
#include "pipes/leak_position.h"
#include "pipes/material_table.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelquor {

// Language texts of the page and its inputs.
constexpr int text_section_box = 21; // 21 .. 30: captions of boxes 1 .. 10
constexpr int text_length = 31;
constexpr int text_material = 32;
constexpr int text_diameter = 33;
constexpr int text_pipe_table = 42;
constexpr int text_ok = 45;
constexpr int text_velocity = 51;
constexpr int text_hand_velocity = 52;
constexpr int text_cancel = 57;
constexpr int text_invalid_value = 60;
constexpr int text_velocity_range = 62;
constexpr int text_no_table_velocity = 335;
constexpr int text_pipes_full = 660;
constexpr int text_sections = 661;
constexpr int text_add_section = 662;
constexpr int text_remove_section = 663;

// What one section box shows.
struct SectionBox {
    std::string length = "100";         // E_l
    std::string velocity = "100";       // vel_
    int material_item = -1;             // selection of CB_m, -1 none
    std::vector<std::string> diameters; // items of CB_d
    int diameter_item = -1;             // selection of CB_d, -1 none
    bool man = false;                   // CB_: velocity typed by hand
    // The section as it was put into the box. A box that still shows it
    // gives it back unchanged: the length behind its one decimal, and the
    // velocity of its own material and diameter, listed or not.
    struct Loaded {
        float length = 0;
        std::string length_text, material, diameter;
        int32_t vel = 0;
        bool man = false;
    };
    std::optional<Loaded> loaded;
    // The section's material when the table has no such name (another
    // table, another language): shown as the last item of CB_m.
    std::string unlisted_material;
    // The box before the last click on CB_; a second click before any
    // change brings it back.
    struct Choice {
        int material_item = -1;
        std::vector<std::string> diameters;
        int diameter_item = -1;
        std::string velocity;
    };
    std::optional<Choice> before_toggle;
};

enum class RepeatKind { none, length_up, length_down, velocity_up, velocity_down };

struct PipeEditor {
    std::array<SectionBox, max_sections + 1> box{}; // 1-based
    std::vector<std::string> materials;             // items of every CB_m
    int shown = 0;                                  // boxes shown, the counter label
    std::string total_text;                         // total length label
    // Set while a pipe is loaded into the boxes: reading is skipped.
    bool parsing_group = false;
    bool page_open = false;
    bool from_map = false; // "ok" returns to the map page
    // Hold-to-repeat: the target box and field, and the current step.
    RepeatKind repeat = RepeatKind::none;
    int repeat_box = 0;
    float step = 0;
};

// What the editor works on.
struct EditorEnv {
    GroupState& g;
    const Tmat_table& table;
    const UnitState& units;
    const LangTexts& texts;
    Dialogs& dialogs;
    int m_unit = 0;               // 1: imperial
    std::function<void()> save{}; // store the group
};

// An ordinary pipe is current: 1 <= actual_pipe <= pipes_count.
bool pipe_editable(const GroupState& g);

// prepare_table_fields: every box offers the table's materials and selects
// the first, with the first material's diameters.
void prepare_table_fields(PipeEditor& e, const Tmat_table& table);
// Items of CB_m of box k: the table's materials, then an unlisted one.
std::vector<std::string> material_items(const PipeEditor& e, int k);

// Reads the shown boxes into the current pipe, recomputes its length and
// stores the group. Only while the page is open, not while a pipe is being
// loaded, and only into an ordinary pipe: the composite pipe and slot 0 are
// never written. A box without a material choice keeps the section's
// material, diameter and velocity; a hand velocity keeps the material and
// diameter the lists show, as they still describe the pipe.
void update_pipe_sections(EditorEnv& env, PipeEditor& e);
// Fills the shown boxes from the current pipe.
void update_pipe_sections_from_open(EditorEnv& env, PipeEditor& e);
void setup_pipe_table(EditorEnv& env, PipeEditor& e);
// Loads the current pipe into the boxes with parsing_group set.
void setup_pipe_table_from_open(EditorEnv& env, PipeEditor& e);

// User actions of box k (1-based).
void material_chosen(EditorEnv& env, PipeEditor& e, int k, int item);
void diameter_chosen(EditorEnv& env, PipeEditor& e, int k, int item);
// CB_ clicked. A velocity the assistant measured (199 < assi_vel < 1501)
// becomes the hand velocity. Unchecking shows the table's velocity of the
// lists' choice (the table's first material when they show none). A second
// click before any change gives back the box as it was; nothing is read or
// stored until the next change.
void hand_velocity(EditorEnv& env, PipeEditor& e, int k, bool checked, int32_t assi_vel);

// get_input through the dialog seam: true with the text when OK ended it and
// the text uses only the format's characters ("integer": digits; "float":
// digits, comma and point); other text shows language text 60.
bool get_input(Dialogs& dialogs, const LangTexts& texts, const std::string& i_label,
               std::string& val, const std::string& format);

// Length limit of a section and of the pipe: 2000 m or 6000 ft.
float length_limit(int m_unit);
void check_l(EditorEnv& env, PipeEditor& e, int k);
void check_v(EditorEnv& env, PipeEditor& e, int k);

// Hold-to-repeat. start_repeat refuses velocity buttons of a box without a
// hand velocity; it makes the first step at once so a short click moves too.
bool start_repeat(EditorEnv& env, PipeEditor& e, int k, RepeatKind kind);
// One tick of inc_timer: moves the target field while it stays inside the
// bound, then grows the step.
void repeat_tick(EditorEnv& env, PipeEditor& e);
// Release: ends the repeat and reads the boxes when one was running.
void stop_repeat(EditorEnv& env, PipeEditor& e);

// Boxes the screen has room for: 10 from a work area of 601 pixels, else 6.
int section_room(int work_area_height);
bool add_section(EditorEnv& env, PipeEditor& e, int work_area_height);
bool remove_section(EditorEnv& env, PipeEditor& e);

// Appends an ordinary pipe log1 -> log2 without sections and makes it
// current; refuses (language text 660, result 0) when 28 pipes exist, as slot
// 29 belongs to the composite pipe.
int append_pipe(GroupState& g, Dialogs& dialogs, const LangTexts& texts, int32_t log1,
                int32_t log2);

// Length between two loggers from their positions in the length unit, or
// nothing when either has no usable position.
std::optional<float> length_from_positions(const GroupState& g, int32_t log1, int32_t log2,
                                           int m_unit);

// Opening the page for a pair: the pipe joining them, else a new one; then
// rohr_tabelle. False when no pipe could be made.
bool open_pipe_for_pair(EditorEnv& env, PipeEditor& e, PipeState& p, int32_t log1, int32_t log2);
// A pipe without sections gets one (its length from the positions when both
// loggers have one), and the boxes are read into it; a pipe with sections is
// only shown, so opening the page stores nothing.
void rohr_tabelle(EditorEnv& env, PipeEditor& e);

// "ok": stops a repeat, reads the boxes once more, recomputes the stretches
// and gives the lag window of the pipe with its margin.
ViewWindow back_from_table(EditorEnv& env, PipeEditor& e, PipeState& p);

} // namespace pelquor
