// What the map page calls while the velocity assistant chooses its loggers.
// The map asks assistant_active() on a click on a logger marker; while it is
// true the click belongs to the assistant: pick_logger(slot) with the
// marker's slot (1..8), and nothing else.
#pragma once

class QObject;

namespace pelquor {

class AssistantPicks {
  public:
    virtual ~AssistantPicks() = default;
    virtual bool assistant_active() const = 0;
    virtual void pick_logger(int slot) = 0;
};

// The assistant of the window that holds root (the main window or any of its
// widgets), or nullptr when it has none.
AssistantPicks* find_assistant_picks(QObject* root);

} // namespace pelquor
