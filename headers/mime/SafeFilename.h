#pragma once
// A file name taken from an article (Content-Type name, disposition file name, begin
// line, message/partial id) made safe to join to an output folder. Plain C++.
#include <string>

#include "foundation/FlexiString.h"

// In place: at most 259 characters; control characters, the double quote and / \ : < > |
// * ? become "_"; trailing dots and blanks become "_" (so "." and ".." cannot address a
// folder, and the name on disk is the name the history records); a device name with any
// extension gets "_" for its first character. 8-bit bytes stay. False, and nothing
// changed, for a null or empty name.
bool MakeSafeFilename(char* name);
bool MakeSafeFilename(CFlexiStringBase& name);
bool MakeSafeFilename(std::string& name);
