#include "foundation/settings/Config.h"

#include <cstdlib>
#include <cstring>
#include <new>

ConfigRecord gConfig;

const char* NullToEmpty(const char* text)
{
    return text ? text : "";
}

void StrAssignCopy(char** field, const char* text)
{
    // Copy first: text may be the field's own current text.
    char* copy = nullptr;
    if (text) {
        size_t len = std::strlen(text);
        copy = static_cast<char*>(std::malloc(len + 1));
        if (copy)
            std::memcpy(copy, text, len + 1);
    }
    std::free(*field);
    *field = copy;
}

#define PW_CFG_NUM_DEF(n, ...) \
    uint32_t Get##n() { return gConfig.n; } \
    void Set##n(uint32_t value) { gConfig.n = value; }
#define PW_CFG_TXT_DEF(n, ...) \
    const char* Get##n() { return NullToEmpty(gConfig.n); } \
    void Set##n(const char* text) { StrAssignCopy(&gConfig.n, text); }
#define PW_CFG_TXT_S_DEF(n, ...) \
    const char* Get##n() { return NullToEmpty(gConfig.n); } \
    void Set##n##Setting(const char* text) { StrAssignCopy(&gConfig.n, text); }
PW_CONFIG_FIELDS(PW_CFG_NUM_DEF, PW_CFG_TXT_DEF, PW_CFG_TXT_S_DEF)
#undef PW_CFG_NUM_DEF
#undef PW_CFG_TXT_DEF
#undef PW_CFG_TXT_S_DEF

const ConfigField gConfigFields[CfgFieldCount] = {
#define PW_CFG_NUM_ROW(n, reg, def, builtin, flags) \
    {#n, reg, false, static_cast<uint32_t>(def), nullptr, builtin, nullptr, flags, &gConfig.n, nullptr},
#define PW_CFG_TXT_ROW(n, reg, def, builtin, flags) \
    {#n, reg, true, 0, def, CFG_NB, builtin, flags, nullptr, &gConfig.n},
    PW_CONFIG_FIELDS(PW_CFG_NUM_ROW, PW_CFG_TXT_ROW, PW_CFG_TXT_ROW)
#undef PW_CFG_NUM_ROW
#undef PW_CFG_TXT_ROW
};

static void SetBuiltins(bool filterRows)
{
    for (const ConfigField& f : gConfigFields) {
        if (((f.flags & CFG_FILTERDEF) != 0) != filterRows)
            continue;
        if (f.isText) {
            if (f.textBuiltin)
                StrAssignCopy(f.text, f.textBuiltin);
        } else if (f.numBuiltin != CFG_NB) {
            *f.num = static_cast<uint32_t>(f.numBuiltin);
        }
    }
}

void SetConfigDefaults()
{
    SetBuiltins(false);
}

void SetDefaultFilters()
{
    SetConfigDefaults();
    SetBuiltins(true);
}

void FreeConfigStrings()
{
    for (const ConfigField& f : gConfigFields) {
        if (f.isText) {
            std::free(*f.text);
            *f.text = nullptr;
        }
    }
}

std::string ConfigDump()
{
    std::string out;
    for (const ConfigField& f : gConfigFields) {
        out += f.name;
        out += '=';
        if (f.isText)
            out += *f.text ? *f.text : "<none>";
        else
            out += std::to_string(*f.num);
        out += '\n';
    }
    return out;
}
