/*
 * File helpers built on std::filesystem and POSIX calls. write_file_atomic writes into path +
 * ".tmp" + process id, flushes it with fsync and renames it over the target. Before each write it
 * deletes such temporaries in the same folder whose process has ended, as judged by
 * is_leftover_temporary. A process-wide flag can make that write fail just before the rename. The
 * mask helpers match names with '*' and '?' case-blind and serve listing and copying by pattern.
 */
#include "base/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pelquor {

namespace {
bool g_fault_before_rename = false;
}

void set_atomic_write_fault(bool fail_before_rename) {
    g_fault_before_rename = fail_before_rename;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The error_code overloads make a missing or unreadable path give false instead of throwing.
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool folder_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool create_folder(const std::string& path, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return true;
    fs::create_directories(path, ec);
    // Success needs both no error and a folder now present at the path.
    if (ec || !fs::is_directory(path)) {
        if (error)
            *error = "Cannot create folder " + path + ": " + (ec ? ec.message() : "unknown error");
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::string& content, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // bad() flags only a hard read error; an empty file gives true with empty content.
    if (in.bad()) {
        if (error)
            *error = "Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    content = ss.str();
    return true;
}

bool is_leftover_temporary(const std::string& name, int own_pid) {
    const size_t at = name.rfind(".tmp");
    // rfind takes the last ".tmp". A name that starts with it, or has no digits after it, is not a
    // temporary. For "a.ini.tmp4321" the pid is 4321.
    if (at == std::string::npos || at == 0 || at + 4 >= name.size())
        return false;
    long long pid = 0;
    for (size_t i = at + 4; i < name.size(); ++i) {
        // The check stops before pid can overflow, so overly long digit runs are rejected.
        if (name[i] < '0' || name[i] > '9' || pid > 1000000000)
            return false;
        pid = pid * 10 + (name[i] - '0');
    }
    // The process's own temporaries are kept, since its writes may be in progress. Otherwise only
    // ESRCH from kill(pid, 0), which sends no signal, marks the writer as gone, so a pid owned by
    // another user keeps its file.
    if (pid <= 0 || pid == own_pid)
        return false;
    // A process that still runs may be writing it right now.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void remove_leftover_temporaries(const std::string& folder) {
    std::error_code ec;
    const int own = static_cast<int>(::getpid());
    // A bare file name has an empty parent path, which means the current folder; iteration stops
    // at the first error.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && is_leftover_temporary(it->path().filename().string(), own))
            fs::remove(it->path(), e2);
    }
}

bool write_file_atomic(const std::string& path, const std::string& content, std::string* error) {
    remove_leftover_temporaries(fs::path(path).parent_path().string());
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "Cannot write " + path + ": " + why;
        return false;
    };
    // The temporary sits in the same folder, so rename stays on one filesystem and replaces the
    // target in one step; O_TRUNC discards what an earlier write with this process id left.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(std::strerror(errno));
    const char* p = content.data();
    size_t left = content.size();
    // write may write fewer bytes than asked or be interrupted, so the loop advances by n and
    // retries on EINTR.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(why);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // fsync puts the data on disk before the new name points to it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    if (g_fault_before_rename) {
        ::unlink(tmp.c_str());
        return fail("injected failure before rename");
    }
    // rename replaces an existing target; on failure the old file is untouched and the temporary
    // is removed.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    return true;
}

bool copy_folder(const std::string& source, const std::string& dest) {
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return false;
    fs::create_directories(dest, ec);
    fs::copy(source, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool delete_folder(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return false;
    fs::remove_all(path, ec);
    return !ec;
}

bool match_mask(const std::string& name, const std::string& mask) {
    // '*' any run, '?' one character; letters compared case-blind as on the
    // platform the masks were written for.
    size_t n = 0, m = 0, star = std::string::npos, mark = 0;
    auto eq = [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && eq(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            // star remembers the last '*' and mark the name position it began at. On a mismatch
            // the '*' takes one more character and matching resumes after it, so "*.csv" matches
            // "Deutsch.CSV".
            star = m++;
            mark = n;
        } else if (star != std::string::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing '*'s match the empty rest; an empty mask matches only an empty name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::vector<std::string> list_by_mask(const std::string& folder, const std::string& mask) {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (match_mask(name, mask))
            out.push_back(name);
    }
    return out;
}

void copy_by_mask(const std::string& source, const std::string& dest, const std::string& mask) {
    for (const auto& name : list_by_mask(source, mask)) {
        std::error_code ec;
        // Paths are joined by plain concatenation, and entries that are not regular files are
        // skipped.
        if (!fs::is_regular_file(source + name, ec))
            continue;
        fs::copy_file(source + name, dest + name, fs::copy_options::overwrite_existing, ec);
    }
}

std::string file_name_of(const std::string& path) {
    auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string with_separator(const std::string& folder) {
    // An empty folder stays empty rather than becoming the root.
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

std::string del_last_char(const std::string& text) {
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

} // namespace pelquor
