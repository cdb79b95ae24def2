// The audio view of the group page: each logger's quietest block as time
// signal and spectrum with its memo, playing it in a loop, and importing a
// recording for a logger. Draws into the logger boxes the group page owns.
#pragma once

#include "analysis/correlation.h"
#include "base/colortable.h"
#include "base/seams.h"

#include <QObject>
#include <functional>
#include <string>

class QSoundEffect;

namespace pelquor {

class GroupPage;

class AudioView : public QObject {
    Q_OBJECT
  public:
    AudioView(GroupState& g, CorrelationState& cs, const ColorTable& colors, Dialogs& dialogs,
              GroupPage& page, std::function<std::string()> group_folder,
              QObject* parent = nullptr);

    void level_analysis(const std::string& group_folder);
    void display_wave(int slot);
    // Starts logger slot's quietest block in a loop, or stops it when it is
    // the one playing.
    void play_logger(int slot);
    void stop();
    int playing_logger() const { return playing_logger_; }
    // Copies a chosen *.wav into the group folder (atomic) for logger slot.
    void import_recording(int slot);
    // Called after the group was changed by an import.
    std::function<void()> save_group;

  private:
    GroupState& g_;
    CorrelationState& cs_;
    const ColorTable& colors_;
    Dialogs& dialogs_;
    GroupPage& page_;
    std::function<std::string()> folder_;
    QSoundEffect* sound_ = nullptr;
    int playing_logger_ = 0;
};

} // namespace pelquor
