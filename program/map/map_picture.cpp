/*
 * Finds and fills the group folder's background picture: picture_file keeps only the file name
 * part of a name, and copy_picture_into uses it as the destination before reading the source and
 * writing it atomically.
 */
#include "map/map_picture.h"

#include "base/files.h"

#include <filesystem>

namespace pelquor {

std::string picture_file(const std::string& group_folder, const std::string& picture_name) {
    const std::string name = file_name_of(picture_name);
    // Rejecting "." and ".." keeps the result a file directly inside the folder.
    if (name.empty() || name == "." || name == "..")
        return {};
    return with_separator(group_folder) + name;
}

bool copy_picture_into(const std::string& source, const std::string& group_folder,
                       std::string& name, std::string* error) {
    const std::string dest = picture_file(group_folder, source);
    if (dest.empty()) {
        if (error)
            *error = source + ": not a file name";
        return false;
    }
    std::error_code ec;
    // With an error code, equivalent does not throw; a destination that does not exist yet counts
    // as different, so the copy goes ahead.
    if (std::filesystem::equivalent(source, dest, ec)) {
        name = file_name_of(dest);
        return true;
    }
    std::string content;
    // name is left unchanged when reading or writing fails.
    if (!read_file(source, content, error) || !write_file_atomic(dest, content, error))
        return false;
    name = file_name_of(dest);
    return true;
}

} // namespace pelquor
