// The position server's positions file and the web map page's query and
// bounds text, as read from the embedded web view.
#pragma once

#include "groups/group_model.h"

#include <optional>
#include <string>
#include <vector>

namespace pelquor {

// The numeric tokens of text in order: maximal runs of '-', '.', '0'..'9'
// and bytes of 128 or more; everything else separates.
std::vector<std::string> csv_separate(const std::string& text);

// base + "gps2corr/" + name + ".txt" with name percent-encoded as one path
// segment (a typed "/" or "?" cannot leave the folder or start a query).
std::string positions_file_address(const std::string& base, const std::string& name);

// What reading a positions file gave: the number of slots that got a position
// (taken), or the first wrong record (line number from 1, and the line) that
// refused it all.
struct PositionsRead {
    int taken = 0;
    int bad_line = 0;
    std::string bad_text;
};

// Reads a positions file into set, record by record: "slot:latitude,longitude"
// on a line of its own, whatever the line end. Lines without ":" (titles,
// trailers) and empty lines are passed over; "slot:" alone keeps that slot's
// position. A record with anything else (a slot outside 1..8 or named twice,
// a position for a slot beyond the group's count,
// a latitude outside -90..90, a longitude outside -180..180, a text that is
// not a plain decimal) refuses the whole file and nothing in set changes;
// so does a file without any position (taken 0, bad_line 0).
PositionsRead parse_gps_server(const std::string& text, Tcorr_log_set& set);

// A bounds text ("sw" followed by south, west, north, east as its first four
// numbers) stored as the group's map bounds. False, changing nothing, when the
// text does not start with "sw" or has fewer than four numbers.
bool store_map_bounds(const std::string& text, Tcorr_log_set& set);

struct MapQuery {
    std::string address;
    float north = 0, south = 0, east = 0, west = 0;
    float centre_latitude = 0, centre_longitude = 0;
};
enum class MapType { map, sat };
// The map page address for step 0 (asks for the bounds text) or step 1 (the
// picture of the given type). Empty when no logger of slots 1..count has a
// position that is a number.
std::optional<MapQuery> map_query(const std::string& script_prefix, const Tcorr_log_set& set,
                                  int step, MapType type);

} // namespace pelquor
