#pragma once
// The version of the running program (or any file) from its version resource.
#include <cstdint>
#include <string>

class CPWVersion {
public:
    // Reads the running program file's version; all stay 0 without a version resource.
    CPWVersion();
    virtual ~CPWVersion();

    // major = high word of the most significant version word, minor its low word, build
    // the low word of the least significant one (the fourth part of a.b.c.d). The outs are
    // written only when the resource was read; false also for paths of 259 characters or
    // more.
    static bool GetFileVersion(const char* path, uint32_t& major, uint32_t& minor, uint32_t& build);

    // "major.minor.build"
    std::string GetVersionString() const;
    // One number each, as decimal text.
    std::string GetMajorString() const;
    std::string GetMinorString() const;
    std::string GetBuildString() const;

    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};
