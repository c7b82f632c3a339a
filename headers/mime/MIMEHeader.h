#pragma once
// One parsed header block of an article or of one body part of a multipart article, and
// the tree of them that the MIME decoder builds while it walks a message. Plain C++.
#include <cstdint>

#include "foundation/FlexiString.h"
#include "foundation/MimeText.h"
#include "headers/mime/MIME.h"

// Codes of the type, subtype and transfer-encoding tables; -1 is "not readable" or, for a
// subtype, "not in the table".
enum MimeType : int32_t {
    kMimeText = 1,
    kMimeImage = 2,
    kMimeVideo = 3,
    kMimeAudio = 4,
    kMimeApplication = 5,
    kMimeMessage = 6,
    kMimeMultipart = 7,
};
enum MimeSubtype : int32_t {
    kMimePlain = 1,
    kMimeHtml = 2,
    kMimeGif = 3,
    kMimeJpeg = 4,
    kMimeBasic = 5,
    kMimeOctetStream = 6,
    kMimeRfc822 = 7,
    kMimePartial = 8,
    kMimeExternalBody = 9,
    kMimeMixed = 10,
    kMimeAlternative = 11,
    kMimeDigest = 12,
    kMimeParallel = 13,
    kMimeRelated = 14,
};
enum MimeEncoding : int32_t {
    kMime7Bit = 1,
    kMimeQuotedPrintable = 2,
    kMimeBase64 = 3,
    kMime8Bit = 4,
    kMimeBinary = 5,
    kMimeUU = 6,
    kMimeBomma = 8,
};

extern const NameValue kMimeTypeTable[];
extern const NameValue kMimeSubtypeTable[];
extern const NameValue kMimeEncodingTable[];

class MIMEHeader : public MIME {
public:
    MIMEHeader();
    // Destroys the first child and the next sibling first: deleting the root of a tree
    // deletes the whole tree.
    ~MIMEHeader() override;
    MIMEHeader(const MIMEHeader&) = delete;
    MIMEHeader& operator=(const MIMEHeader&) = delete;

    // One unfolded header line. The line may be changed in place: a colon before the
    // Content-Type parameters is read as ";".
    void Parse(char* line);
    // Appends a body part's header as the last child, in constant time.
    void AddChild(MIMEHeader* child);
    // ".ext" from the content type, or empty. Always true.
    bool GetExtension(CFlexiStringBase& out) const;
    // Description for descript.ion: Content-Description or Subject of this header or the
    // nearest ancestor that has one; null when none has.
    const char* GetDescription() const;

    // Whether a body line (as read, line end included) is a delimiter, or the closing
    // delimiter, of the header's multipart.
    static bool IsDelimiter(const MIMEHeader* header, const char* line);
    static bool IsClosingDelimiter(const MIMEHeader* header, const char* line);
    // This header or the nearest ancestor whose delimiter (closing delimiter) the line is.
    const MIMEHeader* FindDelimiterOwner(const char* line) const;
    const MIMEHeader* FindClosingOwner(const char* line) const;

    // Empties the message-id (the session client reuses one header for many articles).
    void SetMessageId(const char* id) { messageId = id ? id : ""; }

    MIMEHeader* prev = nullptr;
    MIMEHeader* next = nullptr;
    MIMEHeader* firstChild = nullptr;
    MIMEHeader* parent = nullptr;
    CFlexiString<45> boundary;
    int32_t encoding = kMime7Bit;
    CFlexiString<16> typeText;
    CFlexiString<16> subtypeText;
    int32_t type = kMimeText;
    int32_t subtype = kMimePlain;
    CFlexiString<24> dispositionFilename;
    CFlexiString<24> contentName;
    int32_t partNumber = 0;
    int32_t partTotal = 0;
    CFlexiString<24> encodingText;
    CFlexiString<80> subject;
    CFlexiString<80> description;
    CFlexiString<40> partialId;
    CFlexiString<40> date;
    CFlexiString<80> newsgroups;
    CFlexiString<80> from;
    CFlexiString<64> messageId;
    CFlexiString<64> posterAgent;

private:
    // The child AddChild appended last, so appending need not walk the siblings. Children
    // are only ever freed with their whole parent, so it cannot dangle.
    MIMEHeader* lastChild = nullptr;

    void ParseContentType(char* value);
    void ParseTransferEncoding(const char* value);
    void ParseDisposition(const char* value);
    void ParseMessageId(const char* value);
    static void ParsePlainText(CFlexiStringBase& target, const char* value);
};
