// MBC and ABC keep their numbers bit for bit while the enhanced analysis
// changes beside them: every pair's peak, quality, delay, distance and a
// checksum of its normalised curve, as this code gave them when they were
// taken. PELQUOR_PRINT_GOLDEN=1 prints the table anew.
#include "analysis/all_pairs.h"
#include "analysis/levels.h"
#include "groups/group_file.h"
#include "synthetic_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace pelquor;

namespace {

namespace fs = std::filesystem;

// Floats are kept as bit patterns so the comparison is exact, with no rounding tolerance, and a
// differing value prints as hex.
struct Golden {
    int32_t peak;
    uint32_t q_bits, dt_bits, dist_bits;
    int qf;
    uint64_t curve;
};

// Xors each float's bit pattern into the running value and then multiplies, so any changed bit in
// any sample changes the checksum and so does a change of order.
uint64_t checksum(const std::vector<float>& v) {
    uint64_t h = 1469598103934665603ull;
    for (float f : v) {
        h ^= std::bit_cast<uint32_t>(f);
        h *= 1099511628211ull;
    }
    return h;
}

// Pair results of one method on the group: loggers 1 - 2 - 3 on a chain of
// metal and plastic, the leak on the first pipe, logger 4 unrelated, the leak
// hardly above the loggers' own noise.
std::vector<Golden> run(int method) {
    // The folder name carries the method and the process id, so the two runs and parallel
    // processes do not collide.
    const fs::path root = fs::temp_directory_path() / ("pelquor_golden_" + std::to_string(method) +
                                                       "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    synth::Group sg;
    sg.leak_rms = 600;
    sg.own_rms = 900;
    sg.loggers = {{1, "a", 300}, {2, "b", 900}, {3, "c", 1700}, {4, "d", 0, true}};
    sg.pipes = {{1, 2, {{150, 1200}, {40, 400}}}, {2, 3, {{90, 380}}}};
    synth::write_group(root / "site", sg, 11);
    GroupState g;
    auto cs = std::make_unique<CorrelationState>();
    LoadHooks hooks;
    // Unlike the fixture of the all-pairs tests, the load here runs level analysis through the
    // hook, so MBC chooses from measured levels.
    hooks.level_analysis = [&](const std::string& f) { audio_analysis(*cs, g, f); };
    EXPECT_EQ(load_logger_set(g, root.string() + "/", "site", hooks), LoadResult::loaded);
    PipeState p;
    AllPairsState ap;
    UnitState units;
    LangTexts texts;
    std::vector<Golden> out;
    RunEnv env{g, *cs, p, ap, units, texts, (root / "site").string() + "/"};
    // on_pair runs as each pair finishes, so cs->corr_norm still holds that pair's normalised
    // curve when it is hashed; entries are stored in callback order.
    env.on_pair = [&](int inx) {
        const Tcorr_comb& c = g.corr_comb[static_cast<size_t>(inx)];
        out.push_back({ap.runs[static_cast<size_t>(inx)].peak_index,
                       std::bit_cast<uint32_t>(ap.runs[static_cast<size_t>(inx)].q),
                       std::bit_cast<uint32_t>(c.dt), std::bit_cast<uint32_t>(c.distance_a), c.qf,
                       checksum(cs->corr_norm)});
    };
    g.corr_log_set.c_mode = method;
    correlate_all(env);
    // The folder is removed before returning; no assertion in this function can leave it behind.
    fs::remove_all(root);
    return out;
}

TEST(ClassicGolden, MbcAndAbcKeepTheirNumbers) {
    // clang-format off
    const std::vector<Golden> want[2] = {
        {
            {7592, 0x449de000, 0xc2b71824, 0x42a0289c, 3, 0x9be8a8bed97c87afull},
            {6792, 0x44876000, 0xc3559c2a, 0x43148923, 3, 0xc44e92022dbd215full},
            {15368, 0x41600000, 0x4488dced, 0x00000000, 1, 0xc7b897d457073091ull},
            {7392, 0x449da000, 0xc2f4202f, 0x41ae027b, 3, 0x570fbd94dcdefd44ull},
            {12659, 0x41900000, 0x442a6462, 0x00000000, 1, 0xde7624b4c151aa93ull},
            {398, 0x41800000, 0xc494a651, 0x00000000, 1, 0x44f60790d1018edfull},
        },
        {
            {7592, 0x449d2000, 0xc2b71824, 0x42a0289c, 3, 0xe29e0ebf7e726157ull},
            {6792, 0x448fc000, 0xc3559c2a, 0x43148923, 3, 0x5ffb9100ef1af498ull},
            {12883, 0x40400000, 0x4432efc0, 0x00000000, 1, 0x170c7dfe0cdf6f7bull},
            {7392, 0x449bc000, 0xc2f4202f, 0x41ae027b, 3, 0x52d6e8496682db64ull},
            {9035, 0x40800000, 0x43009fae, 0x00000000, 1, 0xa8f4a057e1806831ull},
            {1784, 0x40400000, 0xc4746e4e, 0x00000000, 1, 0x1cb0b064bd0e4517ull},
        },
    };
    // clang-format on
    const bool print = std::getenv("PELQUOR_PRINT_GOLDEN") != nullptr;
    // want is indexed by the method value, so both constants must be 0 or 1, and the table's
    // blocks follow those values.
    for (int method : {c_mode_mbc, c_mode_abc}) {
        const std::vector<Golden> got = run(method);
        ASSERT_EQ(got.size(), 6u);
        // With PELQUOR_PRINT_GOLDEN set, rows are printed in the table's own format and nothing is
        // compared, so the test passes while printing.
        if (print) {
            std::printf("        {\n");
            for (const Golden& x : got)
                std::printf("            {%d, 0x%08x, 0x%08x, 0x%08x, %d, 0x%016llxull},\n", x.peak,
                            x.q_bits, x.dt_bits, x.dist_bits, x.qf,
                            static_cast<unsigned long long>(x.curve));
            std::printf("        },\n");
            continue;
        }
        const std::vector<Golden>& w = want[method];
        ASSERT_EQ(w.size(), got.size());
        // Four loggers give six pairs; each field is checked on its own, and the trace names the
        // method and the pair number from 1.
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("method " + std::to_string(method) + " pair " + std::to_string(i + 1));
            EXPECT_EQ(got[i].peak, w[i].peak);
            EXPECT_EQ(got[i].q_bits, w[i].q_bits);
            EXPECT_EQ(got[i].dt_bits, w[i].dt_bits);
            EXPECT_EQ(got[i].dist_bits, w[i].dist_bits);
            EXPECT_EQ(got[i].qf, w[i].qf);
            EXPECT_EQ(got[i].curve, w[i].curve);
        }
    }
}

} // namespace
