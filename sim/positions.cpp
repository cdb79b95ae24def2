/*
 * Serves the site's logger positions beside the radio simulation in two ways. A pseudo-terminal
 * streams NMEA sentences once a second like a GPS receiver, and a local HTTP server offers a
 * positions text file, an SVG map page and a command that moves the crew. take_position_option
 * fills PositionOptions from the command line, and PositionServices::start copies the site and
 * options into Impl and starts the GPS thread, the HTTP thread or both. The current position is
 * shared by both threads under Impl's mutex. The destructor stops and joins the threads, then
 * removes the link and closes the terminal.
 */
#include "sim/positions.h"

#include "program/base/numbers.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pty.h>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace radiosim {

// Appended to the usage text that main prints.
const char* position_usage =
    "       [--gps [LINK]] [--http PORT] [--http-port-file FILE] [--positions-name NAME]\n";

// Returns false for an option it does not know, so the caller can try its own. i is moved past any
// value taken, and a missing or bad value throws.
bool take_position_option(const std::vector<std::string>& a, size_t& i, PositionOptions& o) {
    auto value = [&]() -> std::string {
        if (i + 1 >= a.size())
            throw std::runtime_error(a[i] + " needs a value");
        return a[++i];
    };
    const std::string& w = a[i];
    if (w == "--gps") {
        o.gps = true;
        // The link is optional: the next argument is taken only when it does not start with "--".
        // So "--gps /tmp/gps --http 0" links /tmp/gps, while "--gps --http 0" makes no link.
        if (i + 1 < a.size() && a[i + 1].rfind("--", 0) != 0)
            o.gps_link = a[++i];
    } else if (w == "--http") {
        o.http_port = std::stoi(value());
        // Port 0 asks for any free port in start_http; start serves HTTP only when the port is 0
        // or more.
        if (o.http_port < 0 || o.http_port > 65535)
            throw std::runtime_error("--http port is 0..65535");
    } else if (w == "--http-port-file") {
        o.port_file = value();
    } else if (w == "--positions-name") {
        o.site_name = value();
    } else {
        return false;
    }
    return true;
}

namespace {

std::string fixed(double v, int decimals) {
    return pelquor::fixed_text(v, decimals);
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '<')
            out += "\\u003c";
        else if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

// Null both for an unknown id and for a logger without a position, so callers need one test.
const SiteLogger* positioned(const Site& site, int32_t id) {
    const SiteLogger* l = site.logger(id);
    return l && l->has_position ? l : nullptr;
}

} // namespace

// Records are numbered 1, 2, ... in the site's logger order, not by logger id. A logger without a
// position still gets its record with nothing after the colon, such as "2:\r\n", so later numbers
// keep their places.
std::string positions_file_text(const Site& site) {
    // A plain text file as a server keeps it: one record a line, CR LF ended.
    std::string out;
    int k = 0;
    for (const auto& l : site.loggers) {
        ++k;
        out += std::to_string(k) + ":";
        if (l.has_position)
            out += fixed(l.latitude, 6) + "," + fixed(l.longitude, 6);
        out += "\r\n";
    }
    return out;
}

// Builds a GPRMC sentence from the UTC time of unix_seconds and a position in degrees-and-minutes
// form. Each coordinate is written as its absolute value, with the sign moved into the N/S or E/W
// letter, and the year is written as two digits.
std::string rmc_sentence(double latitude, double longitude, long long unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Degrees are padded with '0' to width digits (2 for latitude, 3 for longitude), and minutes
    // are given to 4 decimals in 7 characters. For example, 52.5 gives 52 degrees and 30.0000
    // minutes.
    auto dm = [](double v, int width) {
        v = std::fabs(v);
        const int deg = static_cast<int>(v);
        return pelquor::padded(std::to_string(deg), static_cast<size_t>(width), '0') +
               pelquor::padded(pelquor::fixed_text((v - deg) * 60.0, 4), 7, '0');
    };
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%s,%c,%s,%c,0.0,0.0,%02d%02d%02d,,,A",
                  tm.tm_hour, tm.tm_min, tm.tm_sec, dm(latitude, 2).c_str(),
                  latitude < 0 ? 'S' : 'N', dm(longitude, 3).c_str(), longitude < 0 ? 'W' : 'E',
                  tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
    // The NMEA checksum is the XOR of every character between '$' and '*'. body holds exactly
    // those characters, and the '$' is only added on return.
    unsigned sum = 0;
    for (const char* p = body; *p; ++p)
        sum ^= static_cast<unsigned char>(*p);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return std::string("$") + body + tail;
}

namespace {

// The other sentences a receiver sends each second; the program ignores them.
std::string chatter(const std::string& rmc) {
    // Uses the same XOR checksum as rmc_sentence. The fixed sentences come first and the RMC
    // sentence is always last in each second's burst.
    auto with_sum = [](const std::string& body) {
        unsigned sum = 0;
        for (char c : body)
            sum ^= static_cast<unsigned char>(c);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return "$" + body + tail;
    };
    std::string out;
    out += with_sum("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,1.0,1.5");
    out += with_sum("GPGSV,2,1,08,04,41,104,44,05,22,057,38,09,65,280,46,12,13,318,33");
    out += with_sum("GPGSV,2,2,08,24,30,201,40,25,54,145,45,29,08,045,30,31,17,262,36");
    out += with_sum("GPVTG,0.0,T,,M,0.0,N,0.0,K,A");
    out += rmc;
    return out;
}

} // namespace

// Builds a JSON object of the streets (their name and latitude/longitude points to 7 decimals) and
// of the pipes. Each pipe is drawn as a straight line between the positions of its end loggers and
// carries the material of its first section.
std::string map_page_html(const Site& site) {
    std::ostringstream geo;
    geo << "{\"streets\":[";
    for (size_t i = 0; i < site.streets.size(); ++i) {
        const auto& st = site.streets[i];
        geo << (i ? "," : "") << "{\"name\":" << json_text(st.name) << ",\"points\":[";
        for (size_t j = 0; j < st.points.size(); ++j)
            geo << (j ? "," : "") << "[" << fixed(st.points[j].first, 7) << ","
                << fixed(st.points[j].second, 7) << "]";
        geo << "]}";
    }
    geo << "],\"pipes\":[";
    bool first = true;
    for (const auto& p : site.pipes) {
        const SiteLogger* a = positioned(site, p.from);
        const SiteLogger* b = positioned(site, p.to);
        // A pipe is left off the map when either end logger is unknown or has no position.
        if (!a || !b)
            continue;
        // A separate first flag is needed because skipped pipes make the loop index useless for
        // placing commas.
        geo << (first ? "" : ",")
            << "{\"material\":" << json_text(p.sections.empty() ? "" : p.sections.front().material)
            << ",\"points\":[[" << fixed(a->latitude, 7) << "," << fixed(a->longitude, 7) << "],["
            << fixed(b->latitude, 7) << "," << fixed(b->longitude, 7) << "]]}";
        first = false;
    }
    geo << "]}";
    // The page's script fits the box given by the n, s, e and w query values, or by a single
    // lat/lng point, into the window with a 1.3 margin. With html=1 it prints only the fitted
    // corner coordinates, and type=Sat switches to aerial colours.
    static const char* page = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Site map</title>
<style>html,body{margin:0;height:100%;overflow:hidden;font:12px sans-serif}svg{display:block}</style>
</head><body>
<script>
const SITE = @SITE@;
const q = new URLSearchParams(location.search);
const num = (k) => parseFloat(q.get(k));
// Fit the requested box, with a margin, into the window at true proportions.
function viewBounds(width, height) {
  let n = num('n'), s = num('s'), e = num('e'), w = num('w');
  if (![n, s, e, w].every(isFinite)) { n = num('lat'); s = n; e = num('lng'); w = e; }
  const kx = Math.cos((n + s) / 2 * Math.PI / 180);
  let dlat = Math.max(n - s, 0.0008), dlon = Math.max(e - w, 0.0008 / kx);
  dlat *= 1.3; dlon *= 1.3;
  const lat0 = (n + s) / 2, lon0 = (e + w) / 2;
  if (dlon * kx / dlat < width / height) dlon = dlat * width / height / kx;
  else dlat = dlon * kx * height / width;
  return {n: lat0 + dlat / 2, s: lat0 - dlat / 2, e: lon0 + dlon / 2, w: lon0 - dlon / 2};
}
const W = window.innerWidth || 840, H = window.innerHeight || 640;
const b = viewBounds(W, H);
if (q.get('html') === '1') {
  document.body.textContent = 'sw:' + b.s.toFixed(7) + ',' + b.w.toFixed(7) +
                              ' ne:' + b.n.toFixed(7) + ',' + b.e.toFixed(7);
} else {
  const sat = q.get('type') === 'Sat';
  const x = (lon) => (lon - b.w) / (b.e - b.w) * W;
  const y = (lat) => (b.n - lat) / (b.n - b.s) * H;
  const line = (pts) => pts.map((p) => x(p[1]).toFixed(1) + ',' + y(p[0]).toFixed(1)).join(' ');
  let svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H + '">';
  svg += '<rect width="100%" height="100%" fill="' + (sat ? '#3d4a35' : '#f1eee8') + '"/>';
  for (const st of SITE.streets) {
    svg += '<polyline points="' + line(st.points) + '" fill="none" stroke="' +
           (sat ? '#8a8a80' : '#c9c3b8') + '" stroke-width="22" stroke-linecap="round" stroke-linejoin="round"/>';
    svg += '<polyline points="' + line(st.points) + '" fill="none" stroke="' +
           (sat ? '#a7a79c' : '#ffffff') + '" stroke-width="18" stroke-linecap="round" stroke-linejoin="round"/>';
  }
  for (const p of SITE.pipes)
    svg += '<polyline points="' + line(p.points) + '" fill="none" stroke="#1f6fd1" stroke-width="3" stroke-dasharray="8 4"/>';
  for (const st of SITE.streets) {
    const a = st.points[0], c = st.points[1] || a;
    const ang = Math.atan2(y(c[0]) - y(a[0]), x(c[1]) - x(a[1])) * 180 / Math.PI;
    const mx = (x(a[1]) + x(c[1])) / 2, my = (y(a[0]) + y(c[0])) / 2;
    svg += '<text x="' + mx + '" y="' + (my + 4) + '" text-anchor="middle" fill="' + (sat ? '#f0f0e0' : '#555') +
           '" transform="rotate(' + ang + ' ' + mx + ' ' + my + ')">' + st.name.replace(/&/g, '&amp;') + '</text>';
  }
  const metres = (b.e - b.w) * 111300 * Math.cos((b.n + b.s) / 2 * Math.PI / 180);
  const bar = 100 / metres * W;
  svg += '<rect x="10" y="' + (H - 24) + '" width="' + bar + '" height="4" fill="#333"/>' +
         '<text x="10" y="' + (H - 30) + '" fill="' + (sat ? '#fff' : '#333') + '">100 m</text>';
  svg += '<text x="' + (W - 8) + '" y="' + (H - 8) + '" text-anchor="end" fill="' + (sat ? '#ddd' : '#777') +
         '">site plan (simulated)' + (sat ? ', aerial colours' : '') + '</text></svg>';
  document.body.innerHTML = svg;
}
</script></body></html>
)HTML";
    std::string html = page;
    const std::string marker = "@SITE@";
    // The page holds the marker once, and only that first occurrence is replaced.
    html.replace(html.find(marker), marker.size(), geo.str());
    return html;
}

// mutex guards lat, lon and fix, which the GPS thread and the crew handler both use. stop is
// atomic so the GPS loop can read it without the lock. master and slave stay -1 until the
// pseudo-terminal is opened, which lets the destructor know what to close.
struct PositionServices::Impl {
    Site site;
    PositionOptions opt;
    std::mutex mutex;
    double lat = 0, lon = 0;
    bool fix = false;
    std::atomic<bool> stop{false};
    int master = -1, slave = -1;
    std::thread gps_thread, http_thread;
    httplib::Server server;

    // An unknown or unpositioned id returns false and leaves the previous position and fix
    // unchanged.
    bool move_to(int32_t id) {
        const SiteLogger* l = positioned(site, id);
        if (!l)
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        lat = l->latitude;
        lon = l->longitude;
        fix = true;
        return true;
    }

    // The burst is built under the lock so that lat, lon and fix come from one moment. Without a
    // fix a void RMC sentence is sent.
    void stream() {
        while (!stop) {
            std::string text;
            {
                std::lock_guard<std::mutex> lock(mutex);
                const auto now = std::chrono::system_clock::now();
                const long long secs =
                    std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch())
                        .count();
                text = fix ? chatter(rmc_sentence(lat, lon, secs))
                           : chatter("$GPRMC,,V,,,,,,,,,,N*53\r\n");
            }
            // Nobody reading: the terminal's buffer fills and the rest is dropped,
            // as a receiver's sentences are lost while no program listens.
            (void)!::write(master, text.data(), text.size());
            // Sleeping in 100 ms steps lets a set stop end the loop within about 0.1 s, so the
            // destructor's join does not wait a full second.
            for (int i = 0; i < 10 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    bool start_gps(std::string& error) {
        // The slave is put in raw mode so the terminal neither echoes nor translates the CR LF
        // line ends.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            error = "cannot open a pseudo-terminal";
            return false;
        }
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        // The slave stays open here, so the receiver's terminal survives a
        // program that closes and reopens it.
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        // ttyname may return null, and the path is then empty.
        const std::string path = ::ttyname(slave) ? ::ttyname(slave) : "";
        // Any file already at the link path is removed first so that symlink does not fail on it.
        if (!opt.gps_link.empty()) {
            ::unlink(opt.gps_link.c_str());
            if (::symlink(path.c_str(), opt.gps_link.c_str()) != 0) {
                error = "cannot link " + opt.gps_link + " to " + path;
                return false;
            }
        }
        // Starts with a fix at the first logger, in site order, that has a position; when none has
        // one, fix stays false.
        for (const auto& l : site.loggers)
            if (move_to(l.id))
                break;
        // std::endl flushes, so a reader of stdout gets the terminal path at once.
        std::cout << "gps " << path << std::endl;
        std::cerr << "trevo-radiosim: GPS receiver on " << path << std::endl;
        gps_thread = std::thread([this] { stream(); });
        return true;
    }

    // The positions text, map page and name are computed once here and captured by copy into the
    // handlers.
    bool start_http(std::string& error) {
        const std::string positions = positions_file_text(site);
        const std::string html = map_page_html(site);
        const std::string name = opt.site_name;
        server.Get("/gps2corr/(.+)\\.txt", [positions, name](const httplib::Request& req,
                                                             httplib::Response& res) {
            // The requested name must equal site_name exactly: /gps2corr/demo.txt serves the file
            // only when the name is "demo", and any other name gets 404.
            if (req.matches[1] != name) {
                res.status = 404;
                res.set_content("404 Not Found: no positions under this name\n", "text/plain");
                return;
            }
            res.set_content(positions, "text/plain; charset=utf-8");
        });
        server.Get("/map.html", [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html; charset=utf-8");
        });
        // The control command: the crew walks to a logger.
        server.Get("/crew/([0-9]+)", [this](const httplib::Request& req, httplib::Response& res) {
            // A number too large for int makes stoi throw; id then stays 0 and the lookup below
            // fails unless a logger 0 has a position.
            int32_t id = 0;
            try {
                id = std::stoi(req.matches[1]);
            } catch (...) {
            }
            if (!opt.gps || !move_to(id)) {
                res.status = 404;
                res.set_content("no GPS receiver or no logger " + std::string(req.matches[1]) +
                                    " with a position\n",
                                "text/plain");
                return;
            }
            // The lock is taken again to read lat and lon, since the GPS thread reads them at the
            // same time.
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content("crew at " + std::to_string(id) + " " + fixed(lat, 6) + "," +
                                fixed(lon, 6) + "\n",
                            "text/plain");
        });
        // Idle browser connections must not hold the simulator's exit for long.
        server.set_keep_alive_timeout(1);
        int port = opt.http_port;
        // For port 0, bind_to_any_port returns the port it chose; a failed bind_to_port is turned
        // into -1 so one test covers both.
        if (port == 0)
            port = server.bind_to_any_port("127.0.0.1");
        else if (!server.bind_to_port("127.0.0.1", port))
            port = -1;
        if (port <= 0) {
            error = "cannot serve HTTP on 127.0.0.1:" + std::to_string(opt.http_port);
            return false;
        }
        if (!opt.port_file.empty()) {
            // The port is written to a temporary file that is then renamed, so anyone reading
            // port_file sees either no file or the whole number.
            const std::string tmp = opt.port_file + ".tmp";
            std::ofstream(tmp) << port << "\n";
            std::rename(tmp.c_str(), opt.port_file.c_str());
        }
        std::cout << "http http://127.0.0.1:" << port << "/" << std::endl;
        std::cerr << "trevo-radiosim: position server and map page on http://127.0.0.1:" << port
                  << "/ (gps2corr/" << name << ".txt, map.html)" << std::endl;
        // listen_after_bind blocks serving requests until server.stop is called in the destructor.
        http_thread = std::thread([this] { server.listen_after_bind(); });
        return true;
    }
};

PositionServices::PositionServices() : impl_(std::make_unique<Impl>()) {}

// stop is set first so the GPS loop ends. The server is stopped before its thread is joined
// because listen_after_bind would otherwise never return. The link is removed and the descriptors
// closed only after both threads are done.
PositionServices::~PositionServices() {
    impl_->stop = true;
    if (impl_->http_thread.joinable()) {
        impl_->server.stop();
        impl_->http_thread.join();
    }
    if (impl_->gps_thread.joinable())
        impl_->gps_thread.join();
    if (!impl_->opt.gps_link.empty())
        ::unlink(impl_->opt.gps_link.c_str());
    if (impl_->master >= 0)
        ::close(impl_->master);
    if (impl_->slave >= 0)
        ::close(impl_->slave);
}

// When GPS starts but HTTP fails, this returns false with the GPS thread still running; the
// destructor stops it.
bool PositionServices::start(const Site& site, const PositionOptions& o, std::string& error) {
    impl_->site = site;
    impl_->opt = o;
    if (o.gps && !impl_->start_gps(error))
        return false;
    // A negative port means no HTTP server.
    if (o.http_port >= 0 && !impl_->start_http(error))
        return false;
    return true;
}

} // namespace radiosim
