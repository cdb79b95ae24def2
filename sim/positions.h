// The crew's GPS receiver on a pseudo-terminal and the position server with
// the site's map page over HTTP on 127.0.0.1, beside the simulated radio.
#pragma once

#include "sim/site.h"

#include <memory>
#include <string>
#include <vector>

namespace radiosim {

struct PositionOptions {
    bool gps = false;
    std::string gps_link;  // symbolic link to the pseudo-terminal, optional
    int http_port = -1;    // -1 off, 0 any free port
    std::string port_file; // the bound port is written here
    std::string site_name; // positions file name: gps2corr/NAME.txt
};

// Takes the position option at a[i] (and its value); false when a[i] is none.
bool take_position_option(const std::vector<std::string>& a, size_t& i, PositionOptions& o);
extern const char* position_usage;

// The positions file the server hands out, as a plain text file: "k:lat,lon"
// lines, CR LF ended.
std::string positions_file_text(const Site& site);
// The map page: draws the site's streets and pipes within the bounds of its
// query; with html=1 it only answers "sw:S,W ne:N,E" with the bounds it shows.
std::string map_page_html(const Site& site);
// An NMEA RMC sentence with checksum and line end for a position and time.
std::string rmc_sentence(double latitude, double longitude, long long unix_seconds);

class PositionServices {
  public:
    PositionServices();
    ~PositionServices();
    // Starts what the options ask for; false with a message when it cannot.
    bool start(const Site& site, const PositionOptions& o, std::string& error);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace radiosim
