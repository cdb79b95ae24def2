// Where the files that ship with the tools lie: the config folder, the
// manuals and the simulator's sites. In the build tree they sit beside the
// executables (bin/config/, bin/manuals/, bin/sites/); installed, in the data
// folder beside bin/ (../share/trevopelquor/). Header only, so that the
// simulator finds its sites the same way without linking the program's core.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#ifndef PELQUOR_SHARE_FROM_BIN
#define PELQUOR_SHARE_FROM_BIN "../share/trevopelquor/"
#endif

namespace pelquor {

// Folder of the running executable, with a trailing '/'; "./" when the
// system does not tell.
inline std::string executable_folder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    const std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.find_last_of('/') + 1);
}

// The folder, with a trailing '/', that holds the shipped sub-folder part
// ("config", "manuals", "sites") for an executable in exe_dir: exe_dir itself
// (build tree), else its installed data folder; exe_dir when neither has it,
// so that a message names the place beside the program.
inline std::string shipped_folder(const std::string& exe_dir, const std::string& part) {
    std::string own = exe_dir;
    if (own.empty())
        own = "./";
    else if (own.back() != '/')
        own += '/';
    std::error_code ec;
    if (std::filesystem::is_directory(own + part, ec))
        return own;
    const std::string installed =
        std::filesystem::path(own + PELQUOR_SHARE_FROM_BIN).lexically_normal().string();
    if (std::filesystem::is_directory(installed + part, ec))
        return installed;
    return own;
}

} // namespace pelquor
