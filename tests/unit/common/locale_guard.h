// Runs a stretch of a test under another C library locale and puts the
// previous one back at its end.
#pragma once

#include <clocale>
#include <string>

namespace pelquor::test {

// The locale a German crew's laptop runs with; scripts/install-deps.sh
// generates it.
inline constexpr const char* german_locale = "de_DE.UTF-8";

class LocaleGuard {
  public:
    explicit LocaleGuard(const char* name) : before_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, before_.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
    // False when the locale is not installed.
    bool ok() const { return ok_; }

  private:
    std::string before_;
    bool ok_ = false;
};

} // namespace pelquor::test
