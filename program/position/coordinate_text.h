// One coordinate as crews type it or paste it from map apps, GPS handhelds
// and web pages: decimal degrees with a sign or a hemisphere letter, or
// degrees, minutes and seconds.
#pragma once

#include <optional>
#include <string>

namespace pelquor {

enum class Axis { latitude, longitude };

// Reads "-33.8688", "33.8688° S", "S 33.8688", "33°52'07.7\"S", "S33 52.128",
// "151 12 33.5 E" or "51,2" (a comma between digits is a decimal point) as
// decimal degrees written with a point, "-" in front for south and west. A
// single number keeps its digits; degrees with minutes are written to seven
// decimals (about a centimetre). nullopt for anything that is not exactly one
// coordinate of the axis: a second number, a sign and a hemisphere together,
// a hemisphere of the other axis, minutes or seconds of 60 or more, more
// than 90 (latitude) or 180 (longitude) degrees, any other character.
std::optional<std::string> coordinate_from_text(const std::string& text, Axis axis);

} // namespace pelquor
