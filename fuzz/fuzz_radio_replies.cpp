// Radio replies (status, timers, block information and data packets,
// pinpoint levels) through the radio operations over TrevoHID, from a device
// that answers each request with the next fuzzed message.
#include "base/files.h"
#include "fake_device.h"
#include "groups/group_model.h"
#include "radio/download.h"
#include "radio/logger_ops.h"
#include "radio/pinpoint.h"

#include <cstdlib>
#include <memory>

// The simulated device lives across all inputs; each run replaces only the replies it gives,
// through set_script.
static pelquor::fuzz::FakeDevice* device;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // It is created and named in TREVOHID_SIM before the first input, so every HID_Open made by
    // the radio operations picks the simulated backend, which platform_backend chooses from that
    // variable.
    device = new pelquor::fuzz::FakeDevice;
    ::setenv("TREVOHID_SIM", device->sim_entry().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    using namespace pelquor::fuzz;
    // Messages: a length byte, then that many bytes. Byte 0 picks the operation.
    if (size < 1)
        return 0;
    // data[0] % 4 picks the case: 0 and 4 read a logger status, 1 and 5 read the timers, 2
    // downloads blocks, and 3 or any other remainder-3 byte runs a pinpoint.
    const int op = data[0] % 4;
    std::deque<Reply> script;
    for (size_t pos = 1; pos < size;) {
        size_t len = data[pos++];
        // A length byte that runs past the end is cut to what is left: length 200 with 5 bytes
        // remaining gives a 5-byte reply. pos therefore reaches size and the loop ends. A zero
        // length gives an empty reply.
        len = std::min(len, size - pos);
        script.push_back(FakeDevice::frame(data + pos, len));
        pos += len;
    }
    device->set_script(std::move(script));

    static const std::string data_folder = fuzz::scratch_folder() + "radiodata/";
    static bool made = create_folder(data_folder + "G");
    (void)made;
    // The state is allocated once and reset on the next line, so nothing from an earlier input
    // carries into this one.
    static auto radio = std::make_unique<RadioState>();
    *radio = RadioState{};
    radio->limits = RadioLimits{2, 5, 2, 5};
    GroupState g;
    auto& s = g.corr_log_set;
    s.tree_path = "G";
    s.count = 2;
    s.meas_mode = 2;
    s.blocks = 10;
    s.corr_log[1].ID = 4101;
    s.corr_log[2].ID = 4102;
    g.group_not_loaded = false;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    progress.real_sleep = false;
    // A fixed clock and progress without real sleeps keep each run fast and repeatable.
    FixedClock clock(1'800'000'000);
    RadioContext ctx{*radio, g, texts, dialogs, progress, clock, data_folder, {}};
    switch (op) {
    case 0:
        read_logger_status(ctx, 4101);
        break;
    case 1:
        read_timer_corr_log_set(ctx);
        break;
    case 2: {
        init_requests(ctx);
        ctx.radio.current_logger = 1;
        const int blocks[] = {0, 11, 22};
        // Three blocks of logger 4101 are asked for, so the download consumes as many scripted
        // replies as its requests need.
        download_audio_blocks(ctx, 4101, 3, blocks);
        break;
    }
    default: {
        PinpointState ps;
        // At most three ticks follow a successful start, stopping early when a tick returns false;
        // stop_pinpoint runs whether or not the start succeeded.
        if (start_pinpoint(ctx, ps, 3))
            for (int t = 0; t < 3 && pinpoint_tick(ctx, ps); ++t) {
            }
        stop_pinpoint(ctx, ps);
        break;
    }
    }
    return 0;
}
