// Case-blind matching and alphabetical order of names typed by users, for
// Latin scripts (with German umlauts and ß), Greek and Cyrillic; UTF-8 in and
// out. Names are compared as people read them, not byte by byte.
#pragma once

#include <string>

namespace pelquor {

// Unicode simple case folding of the letters named above, ß as "ss". Bytes
// that are not valid UTF-8 stay as they are.
std::string case_fold(const std::string& utf8);

// Alphabetical order: letters first without accents and case ("Äpfel" next
// to "Apfel", before "Birne"), then without accents ("Apfel" before
// "Äpfel"), then lower case before upper case. -1, 0 or 1.
int collate(const std::string& a, const std::string& b);

} // namespace pelquor
