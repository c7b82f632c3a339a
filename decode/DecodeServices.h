#pragma once
// What the decoders need from neighbours that are not in the tree yet: the settings
// store, the downloaded-file history, the descript.ion writer and the split-set joiner.
// Each is a replaceable hook; until its owner installs one, the stand-in answers
// (settings: the defaults; history: the program's downloaded-file history; no
// descript.ion line; split pieces: left as decoded).
#include <cstdint>
#include <string>

class DecoderBase;

struct DecodeServices {
    // Integer and text settings of the program-wide store.
    int32_t (*GetSettingInt)(const char* name, int32_t defaultValue) = nullptr;
    std::string (*GetSettingString)(const char* name, const char* defaultValue) = nullptr;
    // Downloaded-file history.
    bool (*FindInHistory)(const char* name) = nullptr;
    void (*AddToHistory)(const char* name, bool force) = nullptr;
    // One line of descript.ion in the folder: file name and description.
    void (*AddDescriptionLine)(const char* fileName, const char* description, const char* folder) = nullptr;
    // A piece of a split set (name.001 ...) was written: join the set. False with an
    // error number and text when the join failed.
    bool (*JoinSplitPiece)(const char* piecePath, const char* destFolder, const char* description, bool force,
                           int* error, std::string* errorText) = nullptr;
};

// The hooks in force; tests and the program's start-up fill them.
DecodeServices& GetDecodeServices();

int32_t DecodeSettingInt(const char* name, int32_t defaultValue);
std::string DecodeSettingString(const char* name, const char* defaultValue);
bool DecodeHistoryFind(const char* name);
void DecodeHistoryAdd(const char* name, bool force);
void DecodeDescriptionLine(const char* fileName, const char* description, const char* folder);
