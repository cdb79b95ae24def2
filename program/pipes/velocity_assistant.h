// Measuring the sound velocity of a pipe from correlations with a known
// geometry: the velocity measurement of one pair (v_request, calc_velocity)
// and the three-logger assistant (Ref, A, B in a row, the noise between Ref
// and A).
#pragma once

#include "base/language.h"
#include "base/seams.h"
#include "groups/group_model.h"
#include "pipes/leak_position.h"
#include "pipes/material_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelquor {

constexpr int text_distance_ab = 56;
constexpr int text_source_outside = 58;
constexpr int text_distance_a = 59;
constexpr int text_delay_too_small = 61;
constexpr int text_delay = 91;
constexpr int text_assistant = 407;
constexpr int text_measurement = 409;
constexpr int text_calc = 410;
constexpr int text_guide_ref = 411;
constexpr int text_guide_a = 412;
constexpr int text_guide_b = 413;
constexpr int text_guide_calc = 414;
constexpr int text_beyond_a = 432;
constexpr int text_adopt = 451;
constexpr int text_needs_pipe = 664;
constexpr int text_not_correlated = 665;

struct VelocityAssistant {
    int32_t assi_ref = 0, assi_a = 0, assi_b = 0; // logger slots, 0 = not chosen
    int32_t assi_step = 0;                        // next pick: 1 Ref, 2 A, 3 B, 0 none
    float assi_d1 = 0, assi_d2 = 0;               // Ref-A, A-B in the length unit
    float assi_dt1 = 0, assi_dt2 = 0;             // delays of (Ref, A) and (A, B), ms
    int32_t assi_vel = 0;                         // offered to the pipe editor afterwards
    float assi_pos = 0;                           // noise from Ref
    bool can_adopt = false;
    int32_t measured_vel = 0; // velocity measurement of one pair; 1 after a failure
};

// Velocity limits of a measurement, both allowed.
struct VelocityLimits {
    int32_t lo = 0, hi = 0;
};
// calc_velocity: 200..1400 m/s or 650..6000 ft/s.
VelocityLimits measurement_limits(int m_unit);
// The assistant: 200..1400 m/s or 650..4600 ft/s, the same range in feet.
VelocityLimits assistant_limits(int m_unit);

struct VelocityEnv {
    GroupState& g;
    const UnitState& units;
    const LangTexts& texts;
    Dialogs& dialogs;
    int m_unit = 0;
};

// The velocity from the delay of the pair correlated last: the source beyond
// B (leak_outside) or dist_a from A. Refuses a delay below 3 ms (text 61), a
// velocity outside the limits (text 62) and a current pipe that is not an
// ordinary one; measured_vel is then 1. Otherwise the current pipe becomes
// one section of its whole length with the velocity by hand, and the result
// is true.
bool calc_velocity(VelocityEnv& env, VelocityAssistant& va, double delay_ms, int32_t dist_ab,
                   int32_t dist_a, bool leak_outside);

// The dialogs of the velocity measurement, then calc_velocity.
bool v_request(VelocityEnv& env, VelocityAssistant& va, double delay_ms);

// v_assi_start: clears the values and waits for Ref.
void v_assi_start(VelocityAssistant& va);

// A click on the marker of logger slot i while picking. A slot without a
// logger or a logger already chosen is ignored (result false).
bool assi_pick(const GroupState& g, VelocityAssistant& va, int32_t slot);

// The two distance fields: positions first, a pipe joining the loggers wins.
struct AssiDistances {
    std::string ref_1; // V_ref_1
    std::string a_b;   // V_1_2
};
AssiDistances auto_enter_distances(const GroupState& g, const VelocityAssistant& va, int m_unit);

// v_assi_calc. correlate(log1, log2) correlates the pair in exactly that
// order and gives its delay in ms (NaN when it could not be correlated:
// text 665). Nothing happens (false, no message) unless
// all three loggers are chosen and both fields hold numbers; distances not
// above 0, |dt2| below 3 ms and velocities outside the limits are refused
// with a message. On success can_adopt is set.
bool v_assi_calc(VelocityEnv& env, VelocityAssistant& va, const std::string& ref_1,
                 const std::string& a_b, const std::function<double(int32_t, int32_t)>& correlate);

// adopt_v: the pipes Ref-A and B-A become one section each with the measured
// velocity by hand (a missing one is appended). Refused when there is no
// result or no room for the new pipes; the group is not stored here.
bool adopt_v(VelocityEnv& env, PipeState& p, VelocityAssistant& va);

} // namespace pelquor
