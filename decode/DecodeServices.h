#pragma once
// What the decoders ask of their neighbours, each through a replaceable hook: the
// settings (default: the program-wide store gSettings), the descript.ion writer
// (default: CDescriptionFile), the downloaded-file history (default: the program's one
// history, headers/HistoryList.h) and the split-set joiner (default: a stand-in until it
// is in the tree: split pieces left as decoded). Tests install their own.
#include <cstdint>
#include <cstdio>
#include <string>

class DecoderBase;

struct DecodeServices {
    // Integer and text settings.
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
    // Block reads of part files, as fread gives them (a failure sets the stream's error).
    size_t (*ReadPart)(void* buffer, size_t size, FILE* stream) = nullptr;
};

// The hooks in force; tests and the program's start-up fill them.
DecodeServices& GetDecodeServices();

int32_t DecodeSettingInt(const char* name, int32_t defaultValue);
std::string DecodeSettingString(const char* name, const char* defaultValue);
bool DecodeHistoryFind(const char* name);
void DecodeHistoryAdd(const char* name, bool force);
void DecodeDescriptionLine(const char* fileName, const char* description, const char* folder);
// Joins the split set of a piece just written (the hook, else the joiner with the options
// every decoder uses). False with the joiner's error number and text when it failed.
// Reads up to size bytes of a part file (the hook, else fread).
size_t DecodeReadPart(void* buffer, size_t size, FILE* stream);
bool DecodeJoinSplitPiece(const char* piecePath, const char* destFolder, const char* description, bool force,
                          int& error, std::string& errorText);
