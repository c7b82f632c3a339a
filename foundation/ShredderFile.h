#pragma once
// Secure deletion of one file: to the recycle bin, deleted, or overwritten one or more
// times (random data or fixed patterns) and then deleted. A method is one bit; the
// settings store the chosen method's id.
#include <cstdint>
#include <functional>
#include <string>

struct ShredMethod {
    const char* key;          // short name, e.g. "Gutmann"
    const char* displayName;  // what the privacy page lists, e.g. "Gutmann (35 passes)"
    unsigned id;              // the method's bit
    int passes;               // overwrite passes
};

// The eight methods in the order the settings page lists them.
extern const ShredMethod gShredMethods[8];

// What a shredder does, step by step, for whoever watches (tests).
struct ShredEvent {
    enum Kind { Probe, Rename, Pass, Recycle, Delete };
    enum PassKind { None, Byte, Pattern, Random };
    Kind kind;
    std::string path;            // the file's path after the step
    bool ok;                     // the step's outcome
    PassKind passKind = None;    // for Pass
    unsigned char pattern[3] = {0, 0, 0};  // byte (pattern[0]) or 3-byte pattern
    uint64_t bytesWritten = 0;   // for Pass
};

class ShredderFile {
public:
    explicit ShredderFile(const char* path);
    virtual ~ShredderFile();
    ShredderFile(const ShredderFile&) = delete;
    ShredderFile& operator=(const ShredderFile&) = delete;

    // Destroys the file by the method bits; true on success. 0 does nothing (true); 1
    // recycles and 2 deletes without opening the file; other values open it exclusively
    // (a file in use is left untouched, false), rename it to random letters unless the
    // recycle bit is set, run each overwrite method whose bit is set (Random, Random2,
    // DoD Quick, DoD, NATO, Gutmann in that order) and then recycle or delete it.
    bool Shred(unsigned bits);

    const std::string& GetPath() const { return m_path; }

    // Called after every step of Shred (tests observe the passes through it).
    void SetObserver(std::function<void(const ShredEvent&)> observer) { m_observer = std::move(observer); }

    static const ShredMethod* GetMethodTable();
    static const ShredMethod* GetMethodTableEnd();
    static int GetMethodCount();
    // id of the method with that display name (any letter case); 0 when none.
    static unsigned GetMethodId(const char* displayName);
    // display name of the method with that id; "" when none.
    static const char* GetMethodName(unsigned id);
    // passes of the method with that id; 0 when none.
    static int GetMethodPasses(unsigned id);

private:
    bool Open();
    void Close();
    void RenameToRandom();
    bool BytePass(unsigned char value);
    bool PatternPass(const unsigned char pattern[3]);
    bool RandomPass();
    bool WritePass(ShredEvent::PassKind kind, const unsigned char* pattern);
    bool Recycle();
    bool DeleteNow();
    bool RunRandom();
    bool RunRandom2();
    bool RunDoDQuick();
    bool RunDoD();
    bool RunNato();
    bool RunGutmann();
    unsigned char NextRandomByte();
    void Notify(ShredEvent& e);

    std::string m_path;
    unsigned m_method;
    void* m_file;        // HANDLE; null while closed
    uint64_t m_size;
    uint32_t m_randomState;
    std::function<void(const ShredEvent&)> m_observer;
};
