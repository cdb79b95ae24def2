/*
 * Runs the pinpoint live mode. start_pinpoint checks the interface, resets the state and every
 * logger's readings, and then each pinpoint_tick asks one logger through read_pinpoint_level and
 * rebuilds what the panel draws. The readings live in the group's corr_log entries, which the rest
 * of the group code shares, while PinpointState holds only display and timing. The radio is opened
 * and closed around every single request, and stop_pinpoint ends a run early.
 */
#include "radio/pinpoint.h"

#include <cstring>

namespace pelquor {

// Scales linearly so that 60 dB fills the area: level 30 gives 30/60*184 = 92 pixels, level 90
// gives 276 and is clamped to 184, and a negative level gives 0.
int pinpoint_bar_height(int level) {
    int h = static_cast<int>(level / 60.0 * pinpoint_bar_area);
    return h < 0 ? 0 : (h > pinpoint_bar_area ? pinpoint_bar_area : h);
}

void init_pinpoint_values(GroupState& g) {
    auto& s = g.corr_log_set;
    for (int n = 1; n <= s.count && n <= max_loggers; ++n) {
        auto& l = s.corr_log[n];
        // The minimums start at the 60 dB ceiling of the bars, so any quieter reading replaces
        // them.
        l.min_level = 60;
        l.min_frequency = 2500;
        l.min_esa = 100;
        l.min_color = color_grey;
        l.level = 60;
        l.frequency = 2500;
        l.esa = 100;
    }
}

void read_pinpoint_level(RadioContext& ctx, int n) {
    auto& s = ctx.group.corr_log_set;
    if (n < 1 || n > max_loggers)
        return;
    auto& l = s.corr_log[n];
    radio_open(ctx);
    std::memset(ctx.radio.rx_frame.data(), 0, 61);
    uint32_t address = logger_address(s.dev_type, l.ID);
    // While frequency still holds the 2500 that init_pinpoint_values sets, the long wake preamble
    // is sent; after a reply with another frequency, the short one is sent.
    radio_send(ctx, pinpoint_request(address, l.frequency == 2500 ? wake_first : wake_next));
    uint32_t received = radio_read(ctx, ctx.radio.limits.reply_ms, 61);
    PinpointReply p;
    // A short reply, or one from another address, turns the logger silver and leaves its level and
    // minimum untouched.
    if (parse_pinpoint_reply(ctx.radio.rx_frame.data(), received, address, p)) {
        l.level = p.level;
        l.frequency = p.frequency;
        l.esa = calc_esa(l.level, l.frequency);
        l.color = get_color_log(1200, l.frequency);
        // Only a strictly lower level counts: an equal level keeps the earlier minimum together
        // with its frequency and colour.
        if (l.level < l.min_level) {
            l.min_level = l.level;
            l.min_frequency = l.frequency;
            l.min_esa = l.esa;
            l.min_color = l.color;
        }
    } else {
        l.color = color_silver;
    }
    radio_close(ctx);
}

bool start_pinpoint(RadioContext& ctx, PinpointState& ps, int ticks) {
    auto& s = ctx.group.corr_log_set;
    if (ctx.hooks.close_single_panel)
        ctx.hooks.close_single_panel();
    if (check_radio_interface(ctx) != 0) {
        ctx.dialogs.message(interface_problem_text(ctx.radio, ctx.texts));
        return false;
    }
    int count = s.count < max_loggers ? s.count : max_loggers;
    if (count < 1)
        return false;
    ps = PinpointState{};
    ps.gauge = 1;
    ps.gauge_visible = true;
    ps.marker_visible = false;
    // Integer step: 3 loggers give 100/6 = 16, so the gauge runs 1, 17, ..., 97, 113 and passes
    // 100 on the seventh tick; one logger gives 50.
    ps.pinpoint_gauge_step = 100 / (2 * count);
    ps.pinpoint_pos = 1;
    init_pinpoint_values(ctx.group);
    ps.pinpoint_ticks_left = ticks;
    // With ticks of zero or less the mode never runs and false is returned, although the values
    // were already reset.
    ps.running = ticks > 0;
    return ps.running;
}

bool pinpoint_tick(RadioContext& ctx, PinpointState& ps) {
    auto& s = ctx.group.corr_log_set;
    int count = s.count < max_loggers ? s.count : max_loggers;
    if (!ps.running || count < 1)
        return false;
    read_pinpoint_level(ctx, ps.pinpoint_pos);
    // Wraps after the last logger, so the loggers are asked in turn 1..count.
    ps.pinpoint_pos = ps.pinpoint_pos >= count ? 1 : ps.pinpoint_pos + 1;
    if (ps.gauge >= 100) {
        ps.gauge_visible = false;
        ps.marker_visible = !ps.marker_visible;
    } else {
        ps.gauge += ps.pinpoint_gauge_step;
    }
    int n = ps.pinpoint_pos;
    const auto& l = s.corr_log[n];
    auto& v = ps.view[static_cast<size_t>(n)];
    v.text = std::to_string(l.min_esa) + " ESA\n" + std::to_string(l.min_level) + " dB\n" +
             std::to_string(l.min_frequency) + " Hz";
    v.bar_height = pinpoint_bar_height(l.level);
    // Bars grow upward from y 186, so the top is 186 minus the height.
    v.bar_top = 186 - v.bar_height;
    v.min_color = l.min_color;
    v.min_height = pinpoint_bar_height(l.min_level);
    v.min_top = 186 - v.min_height;
    v.bar_visible = true;
    // Strict > keeps the lowest-numbered logger when two share the same min_esa.
    int best = 1;
    for (int k = 2; k <= count; ++k)
        if (s.corr_log[k].min_esa > s.corr_log[best].min_esa)
            best = k;
    ps.marker_slot = best;
    // When the tick budget runs out, every bar is hidden and guide text 416 is shown;
    // read_pinpoint_level has already closed the radio.
    if (--ps.pinpoint_ticks_left <= 0) {
        ps.running = false;
        for (int k = 1; k <= count; ++k)
            ps.view[static_cast<size_t>(k)].bar_visible = false;
        ctx.progress.show_easy_guide(0, ctx.text(416));
    }
    return ps.running;
}

void stop_pinpoint(RadioContext& ctx, PinpointState& ps) {
    ps.running = false;
    // radio_close acts only on an open device, so after a run that ended by itself this does
    // nothing more.
    radio_close(ctx);
}

} // namespace pelquor
