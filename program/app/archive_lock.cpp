#include "app/archive_lock.h"

#include <QDir>
#include <QString>

namespace pelquor {

std::unique_ptr<QLockFile> claim_archive(const std::string& program_folder, Dialogs& dialogs,
                                         const LangTexts& texts) {
    const QString folder = QString::fromStdString(program_folder);
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath("trevopelquor.lock"));
    // A program runs for days: only a lock of a process that is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(200))
        return lock;
    dialogs.message(fill_text(texts, 639, {QDir::toNativeSeparators(folder).toStdString()},
                              "TrevoPelquor is already running on this archive (%1)."));
    return nullptr;
}

} // namespace pelquor
