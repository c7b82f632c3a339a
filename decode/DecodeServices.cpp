/*
 * Routes each request the decoders make of their surroundings through a table of function
 * pointers. A filled entry takes the call; an empty one falls through to the program's own
 * settings store, history, description writer, fread or split-set joiner. The table is read afresh
 * on each call, so a hook set later takes effect at the next request.
 */
#include "decode/DecodeServices.h"

#include "decode/MasterSplitter.h"
#include "foundation/Globals.h"
#include "foundation/settings/Settings.h"
#include "headers/DescriptionFile.h"
#include "headers/HistoryList.h"

DecodeServices& GetDecodeServices()
{
    // Built on the first call, with every hook null. Callers get a reference to this one object,
    // so filling a field changes it for the whole program.
    static DecodeServices services;
    return services;
}

int32_t DecodeSettingInt(const char* name, int32_t defaultValue)
{
    const DecodeServices& s = GetDecodeServices();
    return s.GetSettingInt ? s.GetSettingInt(name, defaultValue) : gSettings.GetInt(name, defaultValue, true);
}

std::string DecodeSettingString(const char* name, const char* defaultValue)
{
    const DecodeServices& s = GetDecodeServices();
    // The settings store gets a null default as empty text, while a hook receives the pointer
    // exactly as passed.
    const std::string def = defaultValue ? defaultValue : "";
    return s.GetSettingString ? s.GetSettingString(name, defaultValue) : gSettings.GetString(name, def, true);
}

bool DecodeHistoryFind(const char* name)
{
    const DecodeServices& s = GetDecodeServices();
    return s.FindInHistory ? s.FindInHistory(name) : FindInGlobalHistoryList(name);
}

void DecodeHistoryAdd(const char* name, bool force)
{
    const DecodeServices& s = GetDecodeServices();
    if (s.AddToHistory)
        s.AddToHistory(name, force);
    else
        AddTimeStampedFileToGlobalHistoryList(name, force);
}

void DecodeDescriptionLine(const char* fileName, const char* description, const char* folder)
{
    const DecodeServices& s = GetDecodeServices();
    if (s.AddDescriptionLine)
        s.AddDescriptionLine(fileName, description, folder);
    else
        CDescriptionFile::AddLine(fileName, description, folder);
}

size_t DecodeReadPart(void* buffer, size_t size, FILE* stream)
{
    const DecodeServices& s = GetDecodeServices();
    // The element size of 1 makes fread return a byte count, so a short last block is reported
    // exactly.
    return s.ReadPart ? s.ReadPart(buffer, size, stream) : fread(buffer, 1, size, stream);
}

bool DecodeJoinSplitPiece(const char* piecePath, const char* destFolder, const char* description, bool force,
                          int& error, std::string& errorText)
{
    const DecodeServices& s = GetDecodeServices();
    // Cleared first, so a hook that reports nothing leaves 0 and empty text, not the values of an
    // earlier call.
    error = 0;
    errorText.clear();
    // A test may stand in for the joiner; otherwise the set is joined here.
    if (s.JoinSplitPiece) return s.JoinSplitPiece(piecePath, destFolder, description, force, &error, &errorText);
    // A fresh joiner for each piece carries no state over; its error number and text are read
    // before it goes out of scope.
    MasterSplitter joiner;
    const bool joined = joiner.Decode(piecePath, destFolder, description, false, true, false, force, false);
    error = int(joiner.GetErrorCode());
    errorText = joiner.GetErrorText();
    return joined;
}
