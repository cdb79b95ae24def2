/*
 * Computes a pipe's sound velocity from a correlation delay and known distances, and writes it
 * into the group's correlation set as one section with a velocity entered by hand. The single-pair
 * path is v_request, which asks for the distances, followed by calc_velocity. The three-logger
 * assistant runs v_assi_start, then assi_pick once each for Ref, A and B, then
 * auto_enter_distances, v_assi_calc and finally adopt_v. All of these share one VelocityAssistant:
 * assi_step drives the picking and can_adopt gates adopting. Messages go through env.dialogs, and
 * the group is changed in place but never stored here.
 */
#include "pipes/velocity_assistant.h"

#include "groups/group_file.h"
#include "pipes/pipe_editor.h"

#include <cmath>

namespace pelquor {

namespace {

// The unit follows hi with no space in between, so calc_velocity passes the length unit with "/s"
// attached.
std::string range_text(const LangTexts& texts, VelocityLimits l, const std::string& unit) {
    return texts(text_velocity_range) + " " + std::to_string(l.lo) + " - " + std::to_string(l.hi) +
           unit;
}

// First ordinary pipe joining the two loggers, either way round; 0 when none.
int joining_pipe(const GroupState& g, int32_t x, int32_t y) {
    const auto& s = g.corr_log_set;
    // Pipe slots count from 1, and the loop stops at max_pipes even when pipes_count is larger.
    // Pipes with a nonzero multi_sec never match.
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        const Ttotal_pipe& p = s.pipes[i];
        if (p.multi_sec == 0 && ((p.log1 == x && p.log2 == y) || (p.log1 == y && p.log2 == x)))
            return i;
    }
    return 0;
}

// The pipe becomes one section of the given length with a measured velocity;
// a measured velocity has no table material.
void one_hand_section(Ttotal_pipe& pipe, float length, int32_t vel) {
    // Only section entry 1 is written; any later entries are left untouched.
    pipe.sections = 1;
    pipe.length = length;
    Tsection& s = pipe.pipe[1];
    s.length = length;
    s.man = true;
    s.vel = vel;
    s.material = " ";
    s.diameter = " ";
}

} // namespace

// Only m_unit 1 selects the 650..6000 range; every other value gives 200..1400.
VelocityLimits measurement_limits(int m_unit) {
    return m_unit == 1 ? VelocityLimits{650, 6000} : VelocityLimits{200, 1400};
}

// Differs from measurement_limits only in its upper bound of 4600 when m_unit is 1.
VelocityLimits assistant_limits(int m_unit) {
    return m_unit == 1 ? VelocityLimits{650, 4600} : VelocityLimits{200, 1400};
}

bool calc_velocity(VelocityEnv& env, VelocityAssistant& va, double delay_ms, int32_t dist_ab,
                   int32_t dist_a, bool leak_outside) {
    const VelocityLimits lim = measurement_limits(env.m_unit);
    const std::string unit = env.units.unit_length + "/s";
    // The result goes into the current pipe: slot 0 and the composite pipe
    // are never stored.
    if (!pipe_editable(env.g)) {
        env.dialogs.message(env.texts(text_needs_pipe));
        va.measured_vel = 1;
        return false;
    }
    // A NaN or infinite delay fails isfinite. The sign of the delay does not matter, because both
    // this check and the velocity use fabs.
    if (!std::isfinite(delay_ms) || std::fabs(delay_ms) < 3) {
        env.dialogs.message(env.texts(text_delay_too_small));
        va.measured_vel = 1;
        return false;
    }
    // With the source between the loggers, the sound travels dist_a minus (dist_ab − dist_a)
    // further to one logger. For example, dist_ab 100, dist_a 70 and a delay of 40 ms give a path
    // of 40 and a velocity of 40·1000/40 = 1000.
    const double path = leak_outside ? double(dist_ab) : 2.0 * dist_a - double(dist_ab);
    // fabs makes a negative path or delay give a positive velocity, and trunc drops the fraction,
    // so 999.9 becomes 999.
    const double v = std::trunc(std::fabs(path * 1000.0 / delay_ms));
    if (v < lim.lo || v > lim.hi) {
        va.measured_vel = 1;
        env.dialogs.message(range_text(env.texts, lim, unit));
        return false;
    }
    va.measured_vel = static_cast<int32_t>(v);
    env.dialogs.message(env.texts(text_velocity) + ": " + std::to_string(va.measured_vel) + unit);
    auto& set = env.g.corr_log_set;
    Ttotal_pipe& pipe = set.pipes[set.actual_pipe];
    // An existing positive pipe length is kept; only a pipe without one takes the distance between
    // the loggers.
    const float length = pipe.length > 0 ? pipe.length : static_cast<float>(dist_ab);
    one_hand_section(pipe, length, va.measured_vel);
    return true;
}

namespace {

// A distance typed into the question window: nothing when cancelled, and
// text 60 for an answer that is not a number.
std::optional<int32_t> ask_distance(VelocityEnv& env, int label, const char* preset) {
    const std::string unit = " [" + env.units.unit_length + "]";
    const auto answer = env.dialogs.input("TrevoPelquor", env.texts(label) + unit, preset);
    if (!answer)
        return std::nullopt;
    if (!isFloat(*answer)) {
        env.dialogs.message(env.texts(text_invalid_value));
        return std::nullopt;
    }
    // Truncated toward zero, so an answer of 12.9 becomes 12.
    return static_cast<int32_t>(std::trunc(my_StrToFloat(*answer)));
}

} // namespace

bool v_request(VelocityEnv& env, VelocityAssistant& va, double delay_ms) {
    // Checked before any question is asked, so the crew is not made to type distances that could
    // not be stored.
    if (!pipe_editable(env.g)) {
        env.dialogs.message(env.texts(text_needs_pipe));
        return false;
    }
    const auto dist_ab = ask_distance(env, text_distance_ab, "100");
    if (!dist_ab)
        return false;
    // On yes, the second distance is never asked; the 1 is ignored because calc_velocity reads
    // dist_a only when leak_outside is false.
    if (env.dialogs.question(env.texts(text_source_outside)))
        return calc_velocity(env, va, delay_ms, *dist_ab, 1, true);
    const auto dist_a = ask_distance(env, text_distance_a, "50");
    // Cancelling the second question returns false without touching va or the pipe.
    return dist_a && calc_velocity(env, va, delay_ms, *dist_ab, *dist_a, false);
}

void v_assi_start(VelocityAssistant& va) {
    // measured_vel survives a restart, while every other field returns to its default.
    const int32_t measured = va.measured_vel;
    va = VelocityAssistant{};
    va.measured_vel = measured;
    va.assi_step = 1;
}

bool assi_pick(const GroupState& g, VelocityAssistant& va, int32_t slot) {
    // Once picking has ended (step 0), every click is refused. Slots run from 1 to max_loggers,
    // and a slot whose logger ID is 0 holds no logger.
    if (va.assi_step < 1 || va.assi_step > 3 || slot < 1 || slot > max_loggers ||
        g.corr_log_set.corr_log[slot].ID == 0)
        return false;
    // A logger chosen twice would be correlated with itself.
    if (slot == va.assi_ref || slot == va.assi_a)
        return false;
    // The step decides which field the slot fills; B is compared only with Ref and A, because it
    // is the field being set.
    if (va.assi_step == 1)
        va.assi_ref = slot;
    else if (va.assi_step == 2)
        va.assi_a = slot;
    else
        va.assi_b = slot;
    // After B, the step becomes 0, which ends the picking; otherwise it moves to the next logger.
    va.assi_step = va.assi_step == 3 ? 0 : va.assi_step + 1;
    return true;
}

AssiDistances auto_enter_distances(const GroupState& g, const VelocityAssistant& va, int m_unit) {
    AssiDistances d;
    // Nothing is written while either logger of the pair is unchosen. A length from the positions
    // is written first, and a joining pipe's stored length then overwrites it.
    auto fill = [&](int32_t x, int32_t y, std::string& field) {
        if (x == 0 || y == 0)
            return;
        if (auto len = length_from_positions(g, x, y, m_unit))
            field = decimal_correct(*len);
        if (const int i = joining_pipe(g, x, y))
            field = decimal_correct(g.corr_log_set.pipes[i].length);
    };
    fill(va.assi_ref, va.assi_a, d.ref_1);
    fill(va.assi_b, va.assi_a, d.a_b);
    return d;
}

bool v_assi_calc(VelocityEnv& env, VelocityAssistant& va, const std::string& ref_1,
                 const std::string& a_b, const std::function<double(int32_t, int32_t)>& correlate) {
    // This returns without a message, so a call made before the picks and fields are complete does
    // nothing visible.
    if (va.assi_ref == 0 || va.assi_a == 0 || va.assi_b == 0 || !isFloat(ref_1) || !isFloat(a_b))
        return false;
    // The old result is cleared before validating, so any refusal below leaves can_adopt false and
    // the velocity and position at 0.
    va.can_adopt = false;
    va.assi_vel = 0;
    va.assi_pos = 0;
    const float d1 = my_StrToFloat(ref_1);
    const float d2 = my_StrToFloat(a_b);
    // The negated comparison also refuses a NaN distance.
    if (!(d1 > 0) || !(d2 > 0)) {
        env.dialogs.message(env.texts(text_invalid_value));
        return false;
    }
    va.assi_d1 = d1;
    va.assi_d2 = d2;
    va.assi_dt1 = static_cast<float>(correlate(va.assi_ref, va.assi_a));
    va.assi_dt2 = static_cast<float>(correlate(va.assi_a, va.assi_b));
    if (!std::isfinite(va.assi_dt1) || !std::isfinite(va.assi_dt2)) {
        env.dialogs.message(env.texts(text_not_correlated));
        return false;
    }
    // Only dt2 needs a minimum size because the velocity divides by it; dt1 may be small or zero.
    if (std::fabs(va.assi_dt2) < 3) {
        env.dialogs.message(env.texts(text_delay_too_small));
        return false;
    }
    // Example: d2 200 and dt2 160 ms give 200/160·1000 = 1250, which lies inside 200..1400.
    const float vel = std::trunc(std::fabs(d2 / va.assi_dt2) * 1000.0f);
    const VelocityLimits lim = assistant_limits(env.m_unit);
    if (!(vel >= lim.lo && vel <= lim.hi)) {
        env.dialogs.message(range_text(env.texts, lim, env.units.unit_velocity));
        return false;
    }
    va.assi_vel = static_cast<int32_t>(vel);
    // The noise position is measured from Ref. Example: velocity 1250, dt1 40 ms and d1 100 give
    // (1250·40/1000 + 100)/2 = 75.
    va.assi_pos = (static_cast<float>(va.assi_vel) * va.assi_dt1 / 1000.0f + d1) / 2.0f;
    va.can_adopt = true;
    // A position past A only warns; the call still succeeds and can_adopt stays true.
    if (va.assi_pos > d1)
        env.dialogs.message(env.texts(text_beyond_a));
    return true;
}

bool adopt_v(VelocityEnv& env, PipeState& p, VelocityAssistant& va) {
    if (!va.can_adopt || va.assi_ref == 0 || va.assi_a == 0 || va.assi_b == 0)
        return false;
    auto& set = env.g.corr_log_set;
    // Counts the pipes that adopting would have to append, so the room check happens before
    // anything changes.
    const int missing = (joining_pipe(env.g, va.assi_ref, va.assi_a) == 0 ? 1 : 0) +
                        (joining_pipe(env.g, va.assi_b, va.assi_a) == 0 ? 1 : 0);
    // Both pipes or neither: the composite pipe's slot is not ours.
    if (set.pipes_count + missing > max_pipes) {
        env.dialogs.message(env.texts(text_pipes_full));
        return false;
    }
    const struct {
        int32_t x, y;
        float length;
    } pipes[] = {{va.assi_ref, va.assi_a, va.assi_d1}, {va.assi_b, va.assi_a, va.assi_d2}};
    // The section is written into whichever pipe actual_pipe names after check4pipe or
    // append_pipe. If the second pipe fails, the first one stays changed and can_adopt stays true.
    for (const auto& t : pipes) {
        p.pipe_valid = false;
        if (!check4pipe(env.g, p, t.x, t.y) &&
            append_pipe(env.g, env.dialogs, env.texts, t.x, t.y) == 0)
            return false;
        one_hand_section(set.pipes[set.actual_pipe], t.length, va.assi_vel);
    }
    // Cleared so the same result cannot be adopted again without a new calculation.
    va.can_adopt = false;
    return true;
}

} // namespace pelquor
