// Firmware updates of one logger or of the radio interface, in pages of 208
// bytes, and the wait for the updated logger to announce itself again.
#pragma once

#include "radio/radio_link.h"

#include <string>
#include <vector>

namespace pelquor {

struct FirmwareWait {
    bool waiting = false;
    int fw_wait_ticks = 0;
    int32_t updated_id = 0;
    int page_failures = 0;
    int last_progress = 1;
    // Pages none of whose three tries was answered.
    std::vector<int> failed_pages;
};

enum class FirmwareTick { waiting, finished, failed, idle };

// Page numbers are 16 bits wide and the last page is always sent, so a file
// must fit in pages 0..65535: at most 65536 pages minus one byte.
constexpr size_t firmware_max_bytes = size_t{65536} * firmware_page_size - 1;
// Shorter than any firmware: a file this small is a wrong file.
constexpr size_t firmware_min_bytes = 64;
// False, with an error box naming the size, when the file is empty, too short
// to be a firmware or would wrap the page number; nothing may be sent then.
bool firmware_size_allowed(RadioContext& ctx, size_t file_size);
// The final text of an update some of whose pages failed all their tries:
// language text 884 and the page numbers.
std::string firmware_incomplete_text(const RadioContext& ctx, const std::vector<int>& pages);

// Sends the file to logger id_text of single_dev_type and starts listening
// for its announcement. False (nothing sent) when id_text is not an ID, or
// when the interface cannot be opened (an error box says why).
bool update_logger_firmware(RadioContext& ctx, FirmwareWait& fw, const std::string& id_text,
                            const std::vector<uint8_t>& file);
// One 500 ms tick of the wait: 39 ticks without the logger end it.
FirmwareTick fw_update_check_timer(RadioContext& ctx, FirmwareWait& fw);
// Sends the file to the interface; returns the number of pages sent (0 when
// the file is refused or the interface cannot be opened). Its final text names
// the pages that failed; complete (may be null) is true only when every page
// was answered.
int update_interface_firmware(RadioContext& ctx, const std::vector<uint8_t>& file,
                              bool* complete = nullptr);

// The configuration page's buttons: family given, "ID?" and the file asked
// through the dialogs. False when cancelled or refused.
bool start_logger_firmware_update(RadioContext& ctx, FirmwareWait& fw, bool family_corr_chosen);
bool start_interface_firmware_update(RadioContext& ctx);

} // namespace pelquor
