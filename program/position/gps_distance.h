// Distance between two positions as the crew's length fields use it.
#pragma once

namespace pelquor {

// Metres between (lat1, lon1) and (lat2, lon2), decimal degrees, computed in
// single precision on a flat earth with 111300 m a degree, longitudes the
// short way round ±180. The constant
// 3.141529 is kept as stored lengths were computed with it.
float gps2distance(float lat1, float lon1, float lat2, float lon2);

} // namespace pelquor
