#pragma once
// The one check every text from outside (a newsgroup name, a message-id, a wildmat typed
// by the user) passes before it becomes part of an NNTP command line. A text that fails
// it is never sent: it could end the command early and smuggle a second one in (CR, LF),
// split into two arguments (blanks), or be cut short by the server (NUL, control bytes).
#include <string>

// True when the text may follow a command verb as one argument: not empty, and without
// CR, LF, NUL, other control bytes (below 0x20, and DEL), blanks (space, TAB) or angle
// brackets (the caller adds those around a message-id itself). Without allowWildmat the
// wildmat characters "*", "?", "[", "]", "\" and "," are refused as well, since a
// newsgroup name never holds them; with it they pass, for LIST ACTIVE and for
// message-ids, whose left and right parts may hold any of them. Bytes of 0x80 and above
// pass (UTF-8 group names).
bool IsSafeCommandArgument(const std::string& text, bool allowWildmat);
