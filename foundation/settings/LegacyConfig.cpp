/*
 * Decodes an old binary settings file into a list of values and lays that list over the settings
 * record. Parsing walks a fixed layout table in file order, with ByteReader checking every read
 * against the buffer's end. Parsing and applying are separate, so a file can be checked before the
 * record changes.
 */
#include "foundation/settings/LegacyConfig.h"

#include "foundation/FileBuf.h"

namespace {

struct LegacyField {
    ConfigFieldId id;
    bool isText;
    // Rows must stay in file order with this number never falling, because the parser stops at the
    // first row newer than the file.
    int32_t fromVersion;
};

// The file's layout after the magic and the version.
const LegacyField kLegacyLayout[] = {
    {CfgId_NewsServer, true, 1},
    {CfgId_NewsPort, true, 1},
    {CfgId_Username, true, 1},
    {CfgId_Password, true, 1},
    {CfgId_GSearchString, true, 1},
    {CfgId_GFilterString, true, 1},
    {CfgId_NewsgroupMaskType, false, 2},
    {CfgId_NewsgroupSearchMask, true, 2},
    {CfgId_NewsgroupFilterMask, true, 2},
    {CfgId_NewsgroupWildmatMask, true, 2},
    {CfgId_DialPhoneBookEntry, true, 3},
    {CfgId_DialUsername, true, 3},
    {CfgId_DialPassword, true, 3},
    {CfgId_DialOption, false, 3},
    {CfgId_HangupAfterSearch, false, 3},
};

class ByteReader {
public:
    ByteReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    bool U32(uint32_t& value)
    {
        // The position never passes the size, so this subtraction cannot wrap, whereas adding a
        // huge length to the position could.
        if (m_size - m_pos < 4) {
            m_pos = m_size;
            return false;
        }
        value = GetU32LE(m_data + m_pos);
        m_pos += 4;
        return true;
    }
    // A length-prefixed string; false when the length or the bytes run past the end.
    bool String(std::string& text)
    {
        uint32_t length = 0;
        if (!U32(length) || m_size - m_pos < length) {
            m_pos = m_size;   // like a stream: a cut read leaves nothing more to read
            return false;
        }
        text.assign(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return true;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

bool ParseLegacyConfig(const void* data, size_t size, LegacyConfig& out)
{
    out = LegacyConfig();
    ByteReader in(static_cast<const unsigned char*>(data), data ? size : 0);
    uint32_t magic = 0, version = 0;
    if (!in.U32(magic) || magic != kLegacyConfigMagic)
        return false;
    // A file that ends after the magic leaves the version at 0, which is refused below; 0xFFFFFFFF
    // becomes -1 and is refused too.
    in.U32(version);
    out.version = static_cast<int32_t>(version);
    if (out.version < 1)
        return false;
    for (const LegacyField& f : kLegacyLayout) {
        // A version 2 file stops at the phone book entry, after ten rows.
        if (out.version < f.fromVersion)
            break;
        LegacyConfigValue v{f.id, f.isText, std::string(), 0};
        if (f.isText) {
            // Empty or cut-off text adds no entry, so the record keeps its own value.
            if (!in.String(v.text) || v.text.empty())
                continue;
        } else if (!in.U32(v.number)) {
            // A cut-off number is still listed, as 0, and will overwrite the record's number.
            v.number = 0;
        }
        out.values.push_back(v);
    }
    return true;
}

void ApplyLegacyConfig(const LegacyConfig& legacy)
{
    for (const LegacyConfigValue& v : legacy.values) {
        // The layout's kind must match the table's, as it alone chooses which pointer is written
        // through.
        const ConfigField& f = gConfigFields[v.id];
        if (v.isText)
            StrAssignCopy(f.text, v.text.c_str());
        else
            *f.num = v.number;
    }
}
