// The background picture's file in the group folder.
#pragma once

#include <string>

namespace pelquor {

// The picture file of a group: folder + the file name part of picture_name
// (a name from a group file never leads out of the folder). Empty when there
// is no usable name.
std::string picture_file(const std::string& group_folder, const std::string& picture_name);

// open_sketch's copy: the file source into group_folder under its own file
// name, written atomically. A source that already is that file is kept as it
// is. name gets the file name. False with the reason when it fails.
bool copy_picture_into(const std::string& source, const std::string& group_folder,
                       std::string& name, std::string* error = nullptr);

} // namespace pelquor
