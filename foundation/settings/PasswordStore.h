#pragma once
// Stored passwords (registry values, group lists, the XML server list). New ones are
// sealed for the current Windows user with the data protection API and written as
// kProtectedPasswordPrefix followed by base64; the reader still takes the old scrambled
// form (Scramble.h) so older settings and group lists keep working, and the next save
// writes them sealed.
#include <cstddef>
#include <string>

extern const char kProtectedPasswordPrefix[];   // "DPAPI:"

// True when the stored text is in the sealed form.
bool IsProtectedPassword(const char* stored);
// The stored form of a clear password: "" for an empty one, else the sealed form. Should
// sealing fail (no user profile), the scrambled form is returned so that the password
// is not lost, and the failure goes to the error log.
std::string ProtectPassword(const char* clear);
// The clear password of either stored form; "" for null, empty or a sealed text that
// this user cannot open (logged).
std::string UnprotectPassword(const char* stored);

// Overwrites the text's characters (and any spare capacity) with zeros and empties it, so
// a clear password does not linger in memory the allocator hands out again.
void WipeString(std::string& text);
// Overwrites the bytes with zeros in a way the compiler cannot drop.
void WipeBytes(void* bytes, size_t size);
