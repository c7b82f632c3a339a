#pragma once
// "Vi. Devo": decodes one MIME article file, or one stored part set, that the user picks,
// at once on the GUI thread, and offers the error log when the decode went wrong.
#include <windows.h>

#include <cstdint>
#include <string>

// The two MIME decoder calls the tool makes (MIMEDecoder::DecodeMimeArticle and
// MIMEDecoder::DecodeMimeFile), each giving whether a file was written and the decoder's
// error code afterwards.
struct MimeDecodeCalls {
    bool (*DecodeArticle)(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                          bool force, uint32_t* error) = nullptr;
    bool (*DecodeFile)(const char* fileName, const char* folder, const char* outputFolder, uint32_t* error) = nullptr;
};
// Installs the calls (the program's start-up, or a test); returns the ones before.
MimeDecodeCalls SetMimeDecodeCalls(const MimeDecodeCalls& calls);

class CVeravoRora {
public:
    CVeravoRora() = default;
    virtual ~CVeravoRora() {}

    // False when the user cancelled the file dialog; true otherwise, also after a failed
    // decode (which is reported through "errorlog.txt" and a question).
    bool ForceDecode(HWND owner, const char* startFolder, const char* outputFolder);

    // The article picker (default: the open-file dialog); tests install their own.
    typedef bool (*ArticlePicker)(HWND owner, const char* startFolder, std::string& path);
    static ArticlePicker SetArticlePicker(ArticlePicker picker);
};
