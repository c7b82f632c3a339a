#include "foundation/settings/Config.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/CriticalSection.h"
#include "foundation/settings/PasswordStore.h"

ConfigRecord gConfig;

const char* NullToEmpty(const char* text)
{
    return text ? text : "";
}

namespace {

// The record's texts are published as immutable snapshots: a Get hands out a pointer that
// any thread may go on reading (the worker reads the log folder), so a Set never frees the
// text it replaces. Replaced texts are kept here until FreeConfigStrings, at the end of
// the run; a Set of an equal text keeps the one in place, so repeated loads add nothing.
CriticalSection& TextLock()
{
    static StaticCriticalSection lock;
    return lock;
}

std::vector<char*>& Retired()
{
    static std::vector<char*> texts;
    return texts;
}

// A field holding a password in clear. Its replaced texts are wiped where they lie: the
// block stays (a reader may still hold the pointer and then reads an empty text), but the
// password does not stay in memory until the end of the run.
bool IsClearPasswordField(char* const* field)
{
    for (const ConfigField& f : gConfigFields)
        if (f.text == field)
            return (f.flags & CFG_CLEARPW) != 0;
    return false;
}

void WipeText(char* text)
{
    if (text) WipeBytes(text, std::strlen(text));
}

} // namespace

const char* ReadConfigText(char* const* field)
{
    CriticalSectionLock hold(TextLock());
    return NullToEmpty(*field);
}

void StrAssignCopy(char** field, const char* text)
{
    CriticalSectionLock hold(TextLock());
    if (*field && text && std::strcmp(*field, text) == 0)
        return;
    // Copy first: text may be the field's own current text.
    char* copy = nullptr;
    if (text) {
        size_t len = std::strlen(text);
        copy = static_cast<char*>(std::malloc(len + 1));
        if (copy)
            std::memcpy(copy, text, len + 1);
    }
    if (*field) {
        try {
            Retired().push_back(*field);
        } catch (...) {
            // Out of memory even for the list: keeping the old text is the safe loss.
            if (copy && IsClearPasswordField(field)) WipeText(copy);
            std::free(copy);
            return;
        }
        if (IsClearPasswordField(field)) WipeText(*field);
    }
    *field = copy;
}

#define PW_CFG_NUM_DEF(n, ...) \
    uint32_t Get##n() { return gConfig.n; } \
    void Set##n(uint32_t value) { gConfig.n = value; }
#define PW_CFG_TXT_DEF(n, ...) \
    const char* Get##n() { return ReadConfigText(&gConfig.n); } \
    void Set##n(const char* text) { StrAssignCopy(&gConfig.n, text); }
#define PW_CFG_TXT_S_DEF(n, ...) \
    const char* Get##n() { return ReadConfigText(&gConfig.n); } \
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
    CriticalSectionLock hold(TextLock());
    for (const ConfigField& f : gConfigFields) {
        if (f.isText) {
            if (f.flags & CFG_CLEARPW) WipeText(*f.text);
            std::free(*f.text);
            *f.text = nullptr;
        }
    }
    for (char* text : Retired())
        std::free(text);
    Retired().clear();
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
