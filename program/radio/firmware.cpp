/*
 * Sends a firmware file page by page to one logger or to the radio interface, after a size check
 * that refuses empty, tiny and oversized files. Both paths share send_pages, which takes a frame
 * builder, so the logger's wake flags and the interface's plain pages differ only in that builder.
 * A logger update is done in two steps through FirmwareWait. update_logger_firmware sends the
 * pages, resets the wait and starts listening. fw_update_check_timer must then be called once per
 * tick until it returns finished or failed. The file dialogs, the ID question and the file read
 * come first, in start_logger_firmware_update and start_interface_firmware_update.
 */
#include "radio/firmware.h"

#include "base/files.h"
#include "base/ini_file.h"

#include <algorithm>
#include <cstring>

namespace pelquor {

namespace {

std::string str(long long v) {
    return std::to_string(v);
}

// Sends the pages of file with the header the builder gives. Returns pages
// sent, or -1 when the interface cannot be opened.
template <typename Build>
int send_pages(RadioContext& ctx, const std::vector<uint8_t>& file, bool logger, Build build,
               int& failures, int& progress, std::vector<int>& failed_pages) {
    failed_pages.clear();
    const char* who = logger ? "Pelquor" : "Tessrin";
    PagePlan plan = firmware_pages(file.size());
    // The progress counts the pages the file fills, ceil(size / 208).
    size_t pages = std::max<size_t>(1, (file.size() + firmware_page_size - 1) / firmware_page_size);
    int page = 0;
    size_t offset = 0;
    std::memset(ctx.radio.rx_frame.data(), 0, ctx.radio.rx_frame.size());
    // Without an interface no page can go out: say why at once, send nothing.
    if (radio_open(ctx) != 0 && (check_radio_interface(ctx) != 0 || radio_open(ctx) != 0)) {
        radio_close(ctx);
        ctx.progress.hide_easy_guide();
        ctx.dialogs.error(interface_problem_text(ctx.radio, ctx.texts));
        return -1;
    }
    // A logger that answers not even the first page is out of reach: the
    // other pages would cost the same three tries each. Cancel stops too.
    bool stop = false;
    // Once stop is set, each remaining page is still counted, numbered and put in failed_pages
    // without being sent, so the final text lists every page the device did not get, and page
    // numbers stay in step with offsets.
    for (size_t p = 0; p < plan.full_pages; ++p) {
        stop = stop || cancel_requested(ctx);
        Frame f = build(page, file.data() + offset, firmware_page_size);
        if (stop || !send_until_answered(ctx, f, ctx.radio.limits.reply_ms, 3, 61, &failures)) {
            failed_pages.push_back(page);
            // Only a logger stops on a silent first page; the interface keeps sending its pages,
            // because this condition holds only when logger is true.
            stop = stop || (logger && p == 0);
        }
        ++page;
        offset += firmware_page_size;
        // Example with 3 pages: after the second full page, progress is 2 * 100 / 3 = 66.
        progress = static_cast<int>(static_cast<size_t>(page) * 100 / pages);
        ctx.progress.show_easy_guide(progress,
                                     std::string(who) + " Firmware update ..." + str(failures));
    }
    // The last frame is built even after a stop so that its number is known and goes into
    // failed_pages; its length comes from the page plan, not from firmware_page_size.
    Frame last = build(page, file.data() + offset, plan.last_size);
    const int last_number = page;
    // Only the interface counts the last page in the returned number: a logger returns the count
    // of full pages, the interface one more. The verification text with progress 101 appears
    // before the last page goes out.
    if (!logger) {
        ++page;
        ctx.progress.show_easy_guide(101, "Tessrin Firmware verification ...");
    }
    stop = stop || cancel_requested(ctx);
    if (stop || !send_until_answered(ctx, last, ctx.radio.limits.reply_ms, 3, 61, &failures))
        failed_pages.push_back(last_number);
    radio_close(ctx);
    return page;
}

} // namespace

bool firmware_size_allowed(RadioContext& ctx, size_t file_size) {
    // An empty file would send one empty page and erase the device for nothing.
    if (file_size == 0) {
        ctx.dialogs.error("Firmware update: the file is empty; nothing was sent.");
        return false;
    }
    // A stray file of a few bytes would be sent and "finish" just the same.
    if (file_size < firmware_min_bytes) {
        ctx.dialogs.error(fill_text(ctx.texts, 974,
                                    {str(static_cast<long long>(file_size)),
                                     str(static_cast<long long>(firmware_min_bytes))},
                                    "The file has %1 bytes, too few for a firmware (at least %2). "
                                    "Nothing was sent."));
        return false;
    }
    if (file_size <= firmware_max_bytes)
        return true;
    ctx.dialogs.error("Firmware update: the file has " + str(static_cast<long long>(file_size)) +
                      " bytes, more than " + str(static_cast<long long>(firmware_max_bytes)) +
                      " fit in 65536 pages; nothing was sent.");
    return false;
}

std::string firmware_incomplete_text(const RadioContext& ctx, const std::vector<int>& pages) {
    std::string list;
    for (int p : pages)
        list += (list.empty() ? "" : ", ") + str(p);
    return ctx.texts.lang_text(884) + " " + list;
}

bool update_logger_firmware(RadioContext& ctx, FirmwareWait& fw, const std::string& id_text,
                            const std::vector<uint8_t>& file) {
    // Cleared first, so any refusal below leaves the timer idle rather than waiting for an earlier
    // update.
    fw.waiting = false;
    long long id = 0;
    // A text that is no ID must never send pages to a leftover address.
    if (!parse_int(id_text, id) || id < 0 || id > 0xFFFF) {
        ctx.dialogs.error("Firmware update: \"" + id_text +
                          "\" is not a logger ID; nothing was sent.");
        return false;
    }
    if (!firmware_size_allowed(ctx, file.size()))
        return false;
    ctx.progress.show_easy_guide(1, "Pelquor Firmware update...");
    uint32_t address = logger_address(ctx.radio.single_dev_type, static_cast<int>(id));
    // Captured by reference, so only the first frame the builder makes carries wake_first and
    // every later one carries wake_next.
    bool first = true;
    auto build = [&](int page, const uint8_t* data, size_t n) {
        Frame f = logger_firmware_page(address, first ? wake_first : wake_next,
                                       static_cast<uint16_t>(page), data, n);
        first = false;
        return f;
    };
    fw.page_failures = 0;
    // On -1 the interface could not be opened; fw.waiting stays false, so fw_update_check_timer
    // returns idle.
    if (send_pages(ctx, file, true, build, fw.page_failures, fw.last_progress, fw.failed_pages) < 0)
        return false;
    // The tick count restarts here so each wait gets its full 39 ticks, and updated_id keeps the
    // ID for the failure text, since a poll without an announcement gives no ID.
    fw.fw_wait_ticks = 0;
    fw.updated_id = static_cast<int32_t>(id);
    start_logger_listening(ctx);
    fw.waiting = true;
    ctx.progress.show_easy_guide(fw.last_progress, "Pelquor Firmware verification ...");
    return true;
}

FirmwareTick fw_update_check_timer(RadioContext& ctx, FirmwareWait& fw) {
    if (!fw.waiting)
        return FirmwareTick::idle;
    // The family's offset, single_dev_type * 65536, is taken off the announcement. A result above
    // zero ends the wait with that number shown as the ID; zero or below counts as one more silent
    // tick.
    int64_t n = static_cast<int64_t>(read_logger_announcement(ctx)) -
                static_cast<int64_t>(ctx.radio.single_dev_type) * 65536;
    if (n <= 0) {
        ++fw.fw_wait_ticks;
    } else {
        fw.waiting = false;
        ctx.progress.hide_easy_guide();
        stop_logger_listening(ctx);
        // The logger restarted, but not with every page of the file.
        if (!fw.failed_pages.empty())
            ctx.dialogs.message(firmware_incomplete_text(ctx, fw.failed_pages) + " (ID " + str(n) +
                                ")");
        else
            ctx.dialogs.message("Update finished ID " + str(n));
        return FirmwareTick::finished;
    }
    // More than 38 means the 39th silent tick ends the wait.
    if (fw.fw_wait_ticks > 38) {
        fw.waiting = false;
        stop_logger_listening(ctx);
        ctx.progress.hide_easy_guide();
        // The ID that was updated, not the arithmetic of an empty poll.
        std::string text = "Update failed ID " + str(fw.updated_id);
        if (!fw.failed_pages.empty())
            text += "\n" + firmware_incomplete_text(ctx, fw.failed_pages);
        ctx.dialogs.message(text);
        return FirmwareTick::failed;
    }
    return FirmwareTick::waiting;
}

int update_interface_firmware(RadioContext& ctx, const std::vector<uint8_t>& file, bool* complete) {
    // Set false before any early return, so a refused file or a missing interface both leave it
    // false.
    if (complete != nullptr)
        *complete = false;
    if (!firmware_size_allowed(ctx, file.size()))
        return 0;
    ctx.progress.show_easy_guide(1, "Tessrin Firmware update...");
    auto build = [](int page, const uint8_t* data, size_t n) {
        return interface_firmware_page(static_cast<uint16_t>(page), data, n);
    };
    int failures = 0;
    int progress = 1;
    std::vector<int> failed;
    int pages = send_pages(ctx, file, false, build, failures, progress, failed);
    if (complete != nullptr)
        *complete = pages > 0 && failed.empty();
    if (pages < 0)
        return 0;
    if (failed.empty())
        ctx.dialogs.message("finished: " + str(pages));
    else
        ctx.dialogs.message(firmware_incomplete_text(ctx, failed) + " (" + str(pages) + ")");
    return pages;
}

namespace {

// Reads the whole file as bytes; on failure an error box shows the path and the reason, and out is
// left unchanged.
bool read_firmware_file(RadioContext& ctx, const std::string& path, std::vector<uint8_t>& out) {
    std::string content, error;
    if (!read_file(path, content, &error)) {
        ctx.dialogs.error(path + ": " + error);
        return false;
    }
    out.assign(content.begin(), content.end());
    return true;
}

} // namespace

bool start_logger_firmware_update(RadioContext& ctx, FirmwareWait& fw, bool family_corr_chosen) {
    // The family is set before the dialogs, so it stays changed even when the user then cancels.
    ctx.radio.single_dev_type = family_corr_chosen ? family_corr : family_vellmar;
    std::string filter = family_corr_chosen ? "*.pqf|*.pqf" : "*.vmf|*.vmf";
    auto id = ctx.dialogs.input("Update Pelquor", "ID?", "");
    if (!id)
        return false;
    auto file = ctx.dialogs.open_file("Update Pelquor", "", filter);
    if (!file)
        return false;
    std::vector<uint8_t> data;
    if (!read_firmware_file(ctx, *file, data))
        return false;
    return update_logger_firmware(ctx, fw, *id, data);
}

bool start_interface_firmware_update(RadioContext& ctx) {
    auto file = ctx.dialogs.open_file("Update Tessrin", "", "*.ri|*.ri");
    if (!file)
        return false;
    std::vector<uint8_t> data;
    if (!read_firmware_file(ctx, *file, data))
        return false;
    // Its result is ignored: true here only means a file was chosen and read, not that the
    // interface took it.
    update_interface_firmware(ctx, data);
    return true;
}

} // namespace pelquor
