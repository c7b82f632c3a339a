#pragma once
// RAR volume sets on disk: recognising volume names in both naming schemes, reading the
// two headers that tell whether a volume is the first and whether another follows,
// finding the set's volumes, deciding whether the set is complete, and extracting it
// through the UnRAR layer. Runs on the caller's thread, synchronously, without locks.
#include <cstdint>
#include <string>

// Asked once per archived file: code (always 0), the caller's data, the archived name and
// the extraction folder. -1 cancels the extraction, 0 skips the file, anything else
// extracts it.
typedef int32_t (*RarFileCallback)(uint32_t code, void* data, const char* fileName, const char* folder);

enum : uint32_t {
    kRarOverwrite = 0x2,       // overwrite files that exist already
    kRarIntoDestFolder = 0x4,  // no folder of the set's own
};

// The UnRAR layer's callback convention: message, the caller's data, two parameters; -1 stops.
typedef int (*RarVolumeCallbackFn)(unsigned message, intptr_t userData, intptr_t p1, intptr_t p2);

struct RarExtractRequest {
    std::string Archive;       // any volume of the set
    std::string DestFolder;
    RarFileCallback FileCallback = nullptr;
    // Asked about volume changes and passwords; null: RarFile::Callback.
    RarVolumeCallbackFn VolumeCallback = nullptr;
    void* CallbackData = nullptr;
    uint32_t Options = 0;
    std::string ErrorText;     // result: the reason of a failure, empty when none was given
    bool Succeeded = false;    // result
    uint32_t FilesExtracted = 0;
    uint32_t FilesSeen = 0;
};

// Where the volumes of a set were found on disk (CountVolumes).
struct RarVolumesFound {
    std::string firstName;     // the file of volume 0, empty when none
    std::string highestName;   // the file of the highest volume number
    int width = 0;             // digits of the highest volume's part number (new naming)
};

class RarFile {
public:
    RarFile() = default;
    virtual ~RarFile() {}

    static bool IsRarName(const char* name);
    static bool HasRarSignature(const uint8_t* bytes, size_t count);

    bool Open(const char* path);
    bool IsFirstVolume() const;

    static bool GetBaseName(const std::string& path, bool newScheme, std::string& base);
    static bool GetVolumeNumber(const std::string& name, bool newScheme, uint32_t& number);
    // width 0: the digits of highest + 1, as the set would be named by its own count.
    static std::string MakeVolumeName(const std::string& base, uint32_t number, uint32_t highest, bool newScheme,
                                      int width = 0);
    static bool CountVolumes(const std::string& path, bool newScheme, uint32_t& count, uint32_t& highest,
                             RarVolumesFound* found = nullptr);

    static bool IsSetComplete(const char* path);
    static bool Extract(RarExtractRequest& request);

    // The UnRAR layer's callback: a missing volume and a password stop, the rest goes on.
    static int Callback(unsigned message, intptr_t userData, intptr_t p1, intptr_t p2);
    // A failed extraction's folder: removed when empty, else renamed "!error_" + its name.
    static void MarkFailedFolder(const std::string& folder, uint32_t options);

    std::string Path;
    uint32_t MainFlags = 0;
    uint32_t EndFlags = 0;
};
