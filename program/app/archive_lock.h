// One program per archive: a second start on the same documents folder would
// reach the same radio interface and overwrite the same settings file.
#pragma once

#include "base/language.h"
#include "base/seams.h"

#include <QLockFile>

#include <memory>
#include <string>

namespace pelquor {

// The lock of the program folder (folders.program), held for the whole run.
// Null when another program holds it: the user was told (text 639).
std::unique_ptr<QLockFile> claim_archive(const std::string& program_folder, Dialogs& dialogs,
                                         const LangTexts& texts);

} // namespace pelquor
