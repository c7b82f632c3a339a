#pragma once
// "*" and "?" patterns over a whole text, letters matching in either case. Plain C++.

// True when the pattern covers the whole text: "?" is any one character, "*" any run
// (also empty). Greedy with one backtrack point, so at most length(text) x
// length(pattern) steps whatever the number of "*": a subject from a server cannot stall
// a search.
bool WildcardMatch(const char* text, const char* pattern);
