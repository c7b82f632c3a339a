#pragma once
// Message-ids, newsgroup names and group patterns come from NZB files, group lists and
// servers, and go into NNTP command lines. One check decides whether such a text may be
// sent as a single command argument: anything that could end the line early, start a
// second command or split the argument is refused before a byte is sent.
#include <string>

// True when the text is one non-empty argument: no CR, LF, NUL, other control byte or
// DEL, no blank (space or tab) and no angle bracket (the message-id brackets are the
// caller's to add). With allowWildmat false the wildmat characters * ? [ ] \ , ! are
// refused as well, which is right for a newsgroup name (they never occur in one); pass
// true for a LIST ACTIVE pattern and for a message-id, whose syntax allows them.
bool IsSafeCommandArgument(const std::string& text, bool allowWildmat);
