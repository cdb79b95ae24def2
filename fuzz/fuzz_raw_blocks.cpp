// A raw block file imported into the open group (multi_bin2wav).
#include "base/files.h"
#include "fuzz_util.h"
#include "recordings/recording.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    static const std::string folder = fuzz::scratch_folder() + "rawgroup/";
    static bool made = create_folder(folder);
    (void)made;
    // The block buffers are allocated once and reused by every input.
    static auto bb = std::make_unique<BlockBuffers>();
    const std::string file = fuzz::scratch_folder() + "blocks.bin";
    fuzz::write_bytes(file, data, size);
    GroupState g;
    try {
        // RecordingError is the expected rejection of a malformed block file; any other exception
        // escapes to the fuzzer.
        multi_bin2wav(g, *bb, folder, file);
    } catch (const RecordingError&) {
    }
    return 0;
}
