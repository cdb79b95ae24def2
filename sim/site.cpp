/*
 * Reads the simulator's INI-like site text into a Site and derives the leak's ground truth from
 * it. parse_site walks the text line by line, sending each key = value to the current [section],
 * then checks the whole site: logger count, unique ids, pipe ends, leak placement and the physics
 * band. load_site only adds reading the file and putting the path in front of errors.
 * leak_arrivals runs a fastest-time search from both ends of the leak's pipe across all pipes,
 * with stretch summing time, damping and length over section pieces. true_leak_position finds a
 * pipe chain between two loggers by breadth-first search and measures the leak, or where its noise
 * enters, along that chain.
 */
#include "sim/site.h"

#include "program/base/numbers.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <queue>
#include <sstream>

namespace radiosim {

// Sum of the section lengths in metres, so 0 for a pipe without sections, which parse_site
// rejects.
double SitePipe::length() const {
    double s = 0;
    for (const auto& x : sections)
        s += x.length;
    return s;
}

double SitePipe::travel_time() const {
    double t = 0;
    for (const auto& x : sections)
        t += x.length / x.velocity;
    return t;
}

// Linear search by id. The pointer goes into loggers and stays valid only while that vector is not
// resized.
const SiteLogger* Site::logger(int32_t id) const {
    for (const auto& l : loggers)
        if (l.id == id)
            return &l;
    return nullptr;
}

// 1-based position in loggers, 0 when no logger has the id. Callers subtract 1 to index per-logger
// vectors, so an unknown id has to be ruled out before that.
int Site::slot_of(int32_t id) const {
    for (size_t i = 0; i < loggers.size(); ++i)
        if (loggers[i].id == id)
            return static_cast<int>(i) + 1;
    return 0;
}

namespace {

// Strips spaces, tabs and carriage returns at both ends, the last so CRLF files parse; an
// all-blank string becomes empty.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A point whatever the locale of the process that reads the site (the
// program's tests read it under a German one).
bool to_double(const std::string& t, double& out) {
    // A leading '+' is dropped before conversion, and infinities and NaN are refused, so no
    // non-finite value gets into a Site.
    const auto v = pelquor::point_number(!t.empty() && t[0] == '+' ? t.substr(1) : t);
    if (!v || !std::isfinite(*v))
        return false;
    out = *v;
    return true;
}

// The whole string must be an integer: '12x' fails because used stops short of the size, and empty
// or out-of-range text fails through the exception std::stoll throws.
bool to_int(const std::string& t, long long& out) {
    try {
        size_t used = 0;
        out = std::stoll(t, &used);
        return used == t.size();
    } catch (...) {
        return false;
    }
}

// Splits on sep and trims each field. Empty fields in the middle are kept, but a trailing
// separator adds no empty field, because getline extracts nothing at the end; an empty string
// gives no fields.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(trim(cur));
    return out;
}

} // namespace

namespace {
// Exactly two comma-separated decimals, latitude in -90..90 and longitude in -180..180. lat and
// lon are written while parsing, so a rejected value can still leave them changed.
bool parse_position(const std::string& value, double& lat, double& lon) {
    auto f = split(value, ',');
    return f.size() == 2 && to_double(f[0], lat) && to_double(f[1], lon) && lat >= -90 &&
           lat <= 90 && lon >= -180 && lon <= 180;
}
} // namespace

// Resets site first, so after a failure it holds only what was read before the bad line. A
// [logger], [pipe] or [street] header appends a fresh entry that later keys fill through back().
// [leak] and [physics] only set their flags, so repeated headers merge their keys into the one
// leak or physics.
bool parse_site(const std::string& text, Site& site, std::string& error) {
    site = Site{};
    std::istringstream in(text);
    std::string line, section;
    // Counts every line from 1, blank and comment lines included, so messages match the file.
    int number = 0;
    // Builds the message with the current line number and always yields false, so checks can be
    // written as return fail(...) or chained with ||.
    auto fail = [&](const std::string& why) {
        error = "site line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Everything from '#' on is a comment, so no value, not even a name, can contain '#'.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("bad section header");
            // An unknown section name fails at its header line, not at its first key.
            section = trim(line.substr(1, line.size() - 2));
            if (section == "logger")
                site.loggers.emplace_back();
            else if (section == "pipe")
                site.pipes.emplace_back();
            else if (section == "leak")
                site.has_leak = true;
            else if (section == "physics")
                site.has_physics = true;
            else if (section == "street")
                site.streets.emplace_back();
            else if (section != "site")
                return fail("unknown section [" + section + "]");
            continue;
        }
        // Splits at the first '=', so a value may itself contain '='.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected key = value");
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        double d = 0;
        long long n = 0;
        // Both helpers store into the target only on success and otherwise return fail's false,
        // which ok carries to the end of the loop.
        auto number_of = [&](double& target) {
            if (!to_double(value, d))
                return fail("'" + value + "' is not a number");
            target = d;
            return true;
        };
        // Works for any integer field type. The range check runs on the long long before the cast,
        // so e.g. seed accepts up to 0xFFFFFFFF and the cast into uint32_t cannot wrap.
        auto integer_of = [&](auto& target, long long lo, long long hi) {
            if (!to_int(value, n) || n < lo || n > hi)
                return fail("'" + value + "' is not a whole number in " + std::to_string(lo) +
                            ".." + std::to_string(hi));
            target = static_cast<std::remove_reference_t<decltype(target)>>(n);
            return true;
        };
        bool ok = true;
        if (section == "site") {
            if (key == "name")
                site.name = value;
            else if (key == "seed")
                ok = integer_of(site.seed, 0, 0xFFFFFFFFLL);
            else if (key == "time_scale")
                ok = number_of(site.time_scale);
            else if (key == "read_after")
                ok = number_of(site.read_after) &&
                     (site.read_after >= 0 || fail("read_after is not negative"));
            else if (key == "range_mode")
                ok = integer_of(site.range_mode, 0, 3);
            else
                return fail("unknown key " + key);
        } else if (section == "logger") {
            // Keys after a [logger] header go to the logger that header appended.
            auto& l = site.loggers.back();
            if (key == "id")
                ok = integer_of(l.id, 1, 65535);
            else if (key == "family") {
                // Only the two named families are accepted, each stored as its fixed numeric code;
                // SiteLogger's default is the code of corr.
                if (value == "corr")
                    l.family = 104;
                else if (value == "vellmar")
                    l.family = 112;
                else
                    return fail("family is corr or vellmar");
            } else if (key == "comment")
                l.comment = value;
            else if (key == "drift_ppm")
                ok = number_of(l.drift_ppm);
            else if (key == "noise")
                ok = number_of(l.noise);
            else if (key == "noise_frequency")
                ok = number_of(l.noise_frequency);
            else if (key == "announces")
                ok = integer_of(l.announces, 0, 1);
            else if (key == "position") {
                if (!parse_position(value, l.latitude, l.longitude))
                    return fail("position = LATITUDE, LONGITUDE in decimal degrees");
                l.has_position = true;
            } else if (key == "firmware") {
                // Two dot-separated parts, each 0..255; e.g. '2.15' gives major 2 and minor 15,
                // while '2' or '2.15.1' fail.
                auto parts = split(value, '.');
                long long a = 0, b = 0;
                if (parts.size() != 2 || !to_int(parts[0], a) || !to_int(parts[1], b) || a < 0 ||
                    a > 255 || b < 0 || b > 255)
                    return fail("firmware is MAJOR.MINOR");
                l.firmware_major = static_cast<int>(a);
                l.firmware_minor = static_cast<int>(b);
            } else
                return fail("unknown key " + key);
        } else if (section == "pipe") {
            auto& p = site.pipes.back();
            if (key == "from")
                ok = integer_of(p.from, 1, 65535);
            else if (key == "to")
                ok = integer_of(p.to, 1, 65535);
            else if (key == "section") {
                // Four or five fields. Length and velocity must be positive and the optional
                // damping non-negative; if it is absent, damping stays 1. Material and diameter
                // are kept as unchecked text, e.g. '120, PVC, DN100, 480' adds 120 m at 480 m/s.
                auto f = split(value, ',');
                SiteSection s;
                if (f.size() < 4 || f.size() > 5 || !to_double(f[0], s.length) || s.length <= 0 ||
                    !to_double(f[3], s.velocity) || s.velocity <= 0 ||
                    (f.size() == 5 && (!to_double(f[4], s.damping) || s.damping < 0)))
                    return fail("section = LENGTH, MATERIAL, DIAMETER, VELOCITY[, DAMPING]");
                s.material = f[1];
                s.diameter = f[2];
                p.sections.push_back(s);
            } else
                return fail("unknown key " + key);
        } else if (section == "leak") {
            // The pipe index is only range-checked here. Whether that pipe exists is checked after
            // all the text is read, since pipes may come later in the file.
            auto& k = site.leak;
            if (key == "pipe")
                ok = integer_of(k.pipe, 1, 1000);
            else if (key == "distance")
                ok = number_of(k.distance);
            else if (key == "level")
                ok = number_of(k.level);
            else if (key == "low")
                ok = number_of(k.low);
            else if (key == "high")
                ok = number_of(k.high);
            else if (key == "attenuation")
                ok = number_of(k.attenuation);
            else
                return fail("unknown key " + key);
        } else if (section == "physics") {
            // parse_physics_key gives the reason, and fail puts this line's number in front of it.
            std::string why;
            if (!parse_physics_key(site.physics, key, value, why))
                return fail(why);
        } else if (section == "street") {
            auto& st = site.streets.back();
            std::pair<double, double> point;
            if (key == "name")
                st.name = value;
            else if (key == "point") {
                if (!parse_position(value, point.first, point.second))
                    return fail("point = LATITUDE, LONGITUDE in decimal degrees");
                // Points keep file order.
                st.points.push_back(point);
            } else
                return fail("unknown key " + key);
        } else {
            // Reached by keys before any header, while section is still empty.
            return fail("key outside a section");
        }
        if (!ok)
            return false;
    }
    number = 0;
    if (site.loggers.empty() || site.loggers.size() > 8)
        return fail("a site has 1 to 8 loggers");
    // Ids default to 0, which the id key never accepts (1..65535), so 0 means the key was missing.
    // Each logger is compared with every earlier one for duplicates and with the first for its
    // family.
    for (size_t i = 0; i < site.loggers.size(); ++i) {
        if (site.loggers[i].id == 0)
            return fail("logger " + std::to_string(i + 1) + " has no id");
        for (size_t j = 0; j < i; ++j)
            if (site.loggers[j].id == site.loggers[i].id)
                return fail("logger id " + std::to_string(site.loggers[i].id) + " twice");
        if (site.loggers[i].family != site.loggers[0].family)
            return fail("all loggers of a site are of one family");
    }
    if (site.pipes.size() > 28)
        return fail("a site has at most 28 pipes");
    for (size_t i = 0; i < site.pipes.size(); ++i) {
        const auto& p = site.pipes[i];
        // Both ends must name existing loggers and differ. leak_arrivals and true_leak_position
        // rely on this when they index by slot_of - 1 without checking for 0.
        if (!site.logger(p.from) || !site.logger(p.to) || p.from == p.to)
            return fail("pipe " + std::to_string(i + 1) + " must join two different loggers");
        if (p.sections.empty() || p.sections.size() > 10)
            return fail("pipe " + std::to_string(i + 1) + " needs 1 to 10 sections");
    }
    if (site.has_leak) {
        const auto& k = site.leak;
        // Checked against the pipes actually read, which lets leak_arrivals index pipes directly.
        if (k.pipe < 1 || k.pipe > static_cast<int>(site.pipes.size()))
            return fail("the leak's pipe does not exist");
        double len = site.pipes[static_cast<size_t>(k.pipe - 1)].length();
        // distance counts from the pipe's from end and may be 0 or the full length, which puts the
        // leak at a logger.
        if (k.distance < 0 || k.distance > len)
            return fail("the leak lies outside its pipe");
        if (!(k.low > 0 && k.high > k.low))
            return fail("the leak band needs 0 < low < high");
    }
    if (site.has_physics) {
        const auto& ph = site.physics;
        // Checked here rather than per key because source_low and source_high may come in either
        // order.
        if (!(ph.source_low < ph.source_high))
            return fail("the physics source band needs source_low < source_high");
        // With a pump set, pump_at must name a logger; a pump_at left at 0 fails too, since no
        // logger has id 0.
        if (ph.pump != 0 && !site.logger(ph.pump_at))
            return fail("pump_at names no logger of the site");
    }
    return true;
}

// Reads the whole file in binary mode, so line endings reach parse_site unchanged and trim drops
// any '\r'. Parser errors get the path put in front.
bool load_site(const std::string& path, Site& site, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read site file " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    if (!parse_site(ss.str(), site, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

namespace {

// Travel time in seconds, damping-weighted length and plain length of part of a pipe.
struct Part {
    double time = 0, damped = 0, length = 0;
};

// The stretch of a pipe between two distances from its start.
Part stretch(const SitePipe& p, double from, double to) {
    // Clips each section's span [pos, pos + length) to [from, to) and adds only the overlap; e.g.
    // sections of 100 m and 50 m with from 80 and to 120 give 20 m of each.
    Part out;
    double pos = 0;
    for (const auto& s : p.sections) {
        double a = std::max(from, pos), b = std::min(to, pos + s.length);
        if (b > a) {
            out.time += (b - a) / s.velocity;
            out.damped += (b - a) * s.damping;
            out.length += b - a;
        }
        pos += s.length;
    }
    return out;
}

} // namespace

// Dijkstra over loggers keyed by arrival time. The two ends of the leak's pipe start with the time
// from the leak to each, and then every pipe touching a settled logger is relaxed with its full
// length. damped_length and length follow the fastest path, not the least damped one. Without a
// leak every entry stays unreached.
std::vector<Arrival> leak_arrivals(const Site& site) {
    size_t n = site.loggers.size();
    std::vector<Arrival> best(n);
    if (!site.has_leak)
        return best;
    // parse_site guarantees this pipe index and both of its ends, so the slot_of - 1 indices below
    // are valid.
    const auto& lp = site.pipes[static_cast<size_t>(site.leak.pipe - 1)];
    double len = lp.length();
    using Item = std::pair<double, size_t>;
    // Min-heap on time. Stale entries stay in it, and the t > best check below skips them.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    auto relax = [&](size_t i, double t, double damped, double length) {
        // Replaces an entry only when it is unreached or strictly faster, so a tie keeps the path
        // found first.
        if (!best[i].reached || t < best[i].time) {
            best[i] = {true, t, damped, length};
            queue.push({t, i});
        }
    };
    // Towards the from logger the leak's part is 0..distance, towards the to logger it is
    // distance..length.
    Part to_from = stretch(lp, 0, site.leak.distance);
    Part to_to = stretch(lp, site.leak.distance, len);
    relax(static_cast<size_t>(site.slot_of(lp.from) - 1), to_from.time, to_from.damped,
          to_from.length);
    relax(static_cast<size_t>(site.slot_of(lp.to) - 1), to_to.time, to_to.damped, to_to.length);
    while (!queue.empty()) {
        auto [t, i] = queue.top();
        queue.pop();
        if (t > best[i].time)
            continue;
        // The leak's own pipe is also relaxed whole. That never beats the direct start at its
        // other end, because the whole pipe already contains the leak's part to that end.
        for (const auto& p : site.pipes) {
            int32_t here = site.loggers[i].id;
            // 0 means the pipe does not touch this logger; ids are at least 1, so 0 is never a
            // real id.
            int32_t other = p.from == here ? p.to : p.to == here ? p.from : 0;
            if (other == 0)
                continue;
            Part whole = stretch(p, 0, p.length());
            relax(static_cast<size_t>(site.slot_of(other) - 1), t + whole.time,
                  best[i].damped_length + whole.damped, best[i].length + whole.length);
        }
    }
    return best;
}

// connected stays false when an id is unknown, both ids name the same logger, or no chain joins
// them. The chain used has the fewest pipes, not the shortest travel time.
TruePosition true_leak_position(const Site& site, int32_t id_a, int32_t id_b) {
    TruePosition out;
    size_t n = site.loggers.size();
    int sa = site.slot_of(id_a), sb = site.slot_of(id_b);
    if (sa == 0 || sb == 0 || sa == sb)
        return out;
    // Breadth-first over pipes: the chain of pipes from a to b.
    std::vector<int> via(n + 1, -1); // pipe index used to reach the logger
    std::vector<int> prev(n + 1, 0);
    std::vector<bool> seen(n + 1, false);
    std::queue<int> q;
    q.push(sa);
    seen[static_cast<size_t>(sa)] = true;
    while (!q.empty()) {
        int s = q.front();
        q.pop();
        for (size_t pi = 0; pi < site.pipes.size(); ++pi) {
            const auto& p = site.pipes[pi];
            int32_t here = site.loggers[static_cast<size_t>(s - 1)].id;
            int32_t other = p.from == here ? p.to : p.to == here ? p.from : 0;
            int so = other ? site.slot_of(other) : 0;
            // The first visit wins, so each logger keeps the pipe and predecessor of a route with
            // the fewest pipes.
            if (so && !seen[static_cast<size_t>(so)]) {
                seen[static_cast<size_t>(so)] = true;
                via[static_cast<size_t>(so)] = static_cast<int>(pi);
                prev[static_cast<size_t>(so)] = s;
                q.push(so);
            }
        }
    }
    if (!seen[static_cast<size_t>(sb)])
        return out;
    out.connected = true;
    std::vector<int> nodes{sb}; // b back to a
    std::vector<int> pipes;
    // Walks prev from b back to a. After both vectors are reversed, nodes[k] is the logger where
    // pipes[k] starts, and nodes has one more entry than pipes.
    for (int s = sb; s != sa; s = prev[static_cast<size_t>(s)]) {
        pipes.push_back(via[static_cast<size_t>(s)]);
        nodes.push_back(prev[static_cast<size_t>(s)]);
    }
    std::reverse(nodes.begin(), nodes.end());
    std::reverse(pipes.begin(), pipes.end());
    double pos = 0;
    // When the leak is off this chain, the fastest arrivals decide which chain logger hears it
    // first; entry_pos is that logger's distance from a.
    auto arrivals = leak_arrivals(site);
    double entry_pos = 0, entry_time = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < pipes.size(); ++k) {
        const auto& p = site.pipes[static_cast<size_t>(pipes[k])];
        const auto& arr = arrivals[static_cast<size_t>(nodes[k] - 1)];
        if (arr.reached && arr.time < entry_time) {
            entry_time = arr.time;
            entry_pos = pos;
        }
        // On the leak's pipe the distance depends on direction: entered at its from logger it is
        // pos + distance, otherwise pos + length - distance. E.g. a 200 m pipe with the leak 50 m
        // from its from logger, entered at its to end after 300 m, gives 300 + 150 = 450 m.
        if (site.has_leak && pipes[k] == site.leak.pipe - 1) {
            bool forward = site.slot_of(p.from) == nodes[k];
            out.on_path = true;
            out.distance = pos + (forward ? site.leak.distance : p.length() - site.leak.distance);
        }
        pos += p.length();
    }
    // b is checked after the loop because it starts no pipe of the chain.
    const auto& last = arrivals[static_cast<size_t>(nodes.back() - 1)];
    if (last.reached && last.time < entry_time)
        entry_pos = pos;
    out.total = pos;
    // Off the chain, distance is where the noise enters it: 0 if a hears it first, total if b
    // does. With no logger reached it stays 0.
    if (!out.on_path)
        out.distance = entry_pos;
    return out;
}

} // namespace radiosim
