#pragma once
// The program's own reversible password scramble: every byte mixed with its distance
// from the end and one fixed constant, then base64. It is the same for every
// installation, so it hides a password from a glance and nothing more; new stored
// passwords go through PasswordStore.h, which keeps this form only for reading old data.
// Plain C++ over byte buffers.
#include <cstddef>
#include <string>

// A new malloc'ed text (the caller frees it); null or "" gives a new "".
char* ScrambleString(const char* clear);
char* UnscrambleString(const char* scrambled);
std::string UnscrambleString(const std::string& scrambled);

// Writes the base64 text of the bytes and a NUL; returns the characters written without
// the NUL. Nothing written and 0 for a null buffer or size 0; "" and 0 for no input.
// Stops before a group that would not fit with its NUL.
size_t Base64Encode(const unsigned char* bytes, size_t count, char* out, size_t outSize);

// Decoding is Base64Decode (foundation/Base64.h).
