#pragma once
// What every decoder shares: the output-name and folder getters, the flags word of the
// decode job, the error codes and the end-of-decode callback.
#include <cstdint>
#include <string>

// Error codes: one number space for the UU, yEnc, Bomma and MIME decoders.
enum DecodeError : uint32_t {
    kDecodeOk = 0,                 // nothing wrong (with a false result: nothing more to do)
    kDecodeNoOutputFolder = 1,     // the output folder could not be created
    kDecodeNoPartName = 2,         // a part file name could not be built
    kDecodeCannotOpenPart = 3,     // a part file or article could not be opened / no part present
    kDecodeBadMimeHeader = 4,
    kDecodeUnknownContentType = 5,
    kDecodeUnknownEncoding = 6,
    kDecodePartialMoveFailed = 8,
    kDecodeBadMimePart = 9,
    kDecodeCannotCreateOutput = 10, // the output file could not be created
    kDecodeNoUULine = 13,
    kDecodePartialTempFailed = 14,
    kDecodeBadPartialNumber = 15,
    kDecodeDamaged = 16,           // a part missing, or a size or CRC that does not match
    kDecodeWriteFailed = 17,       // writing or closing the output failed (a full disk)
    kDecodeBadBeginLine = 18,      // a begin line was found but gives no usable name
};

class DecoderBase {
public:
    DecoderBase() : flags(0) {}
    virtual ~DecoderBase() {}
    // The name of the output file last written, without folder ("" when none).
    virtual std::string GetFilename() = 0;
    // The folder the decoder writes to ("" when none).
    virtual std::string GetDestDir() = 0;

    // The decode job's flags; bit 4 keeps decoded names out of the download history.
    uint32_t flags;
};

// Called after each complete output file that is not a piece of a split set; null
// until the main window installs its handler at start-up. The second argument is 0.
typedef void (*DecodeDoneCallback)(DecoderBase* decoder, uint32_t reserved);
extern DecodeDoneCallback gDecodeDoneCallback;
