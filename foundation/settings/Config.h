#pragma once
// The global settings record gConfig: every user option, read through Get<Name> and
// changed through Set<Name>. The fields come from the one table in ConfigFields.h.
// The GUI thread writes it, any thread reads it. A text from a Get accessor stays valid
// until FreeConfigStrings at the end of the run, whatever Sets follow: a Set publishes a
// new copy and keeps the one it replaces.
#include <cstdint>
#include <string>

#include "foundation/settings/ConfigFields.h"

struct ConfigRecord {
#define PW_CFG_NUM_MEMBER(n, ...) uint32_t n = 0;
#define PW_CFG_TXT_MEMBER(n, ...) char* n = nullptr;
    PW_CONFIG_FIELDS(PW_CFG_NUM_MEMBER, PW_CFG_TXT_MEMBER, PW_CFG_TXT_MEMBER)
#undef PW_CFG_NUM_MEMBER
#undef PW_CFG_TXT_MEMBER
};

extern ConfigRecord gConfig;

#define PW_CFG_NUM_ACCESSORS(n, ...) uint32_t Get##n(); void Set##n(uint32_t value);
#define PW_CFG_TXT_ACCESSORS(n, ...) const char* Get##n(); void Set##n(const char* text);
#define PW_CFG_TXT_S_ACCESSORS(n, ...) const char* Get##n(); void Set##n##Setting(const char* text);
PW_CONFIG_FIELDS(PW_CFG_NUM_ACCESSORS, PW_CFG_TXT_ACCESSORS, PW_CFG_TXT_S_ACCESSORS)
#undef PW_CFG_NUM_ACCESSORS
#undef PW_CFG_TXT_ACCESSORS
#undef PW_CFG_TXT_S_ACCESSORS

enum ConfigFieldId {
#define PW_CFG_ID(n, ...) CfgId_##n,
    PW_CONFIG_FIELDS(PW_CFG_ID, PW_CFG_ID, PW_CFG_ID)
#undef PW_CFG_ID
    CfgFieldCount
};

// One row of the table with the address of its field, for the generic loops.
struct ConfigField {
    const char* name;         // accessor stem
    const char* regName;      // registry value, or null
    bool isText;
    uint32_t numDefault;      // loader default of a number
    const char* textDefault;  // loader default of a text; null: kept
    long long numBuiltin;     // CFG_NB: none
    const char* textBuiltin;  // null: none
    unsigned flags;           // ConfigFieldFlags
    uint32_t* num;            // the field (numbers)
    char** text;              // the field (texts)
};
extern const ConfigField gConfigFields[CfgFieldCount];

// Sets the built-in values (and nothing else).
void SetConfigDefaults();
// SetConfigDefaults, then the built-in search, filter and newsgroup-mask values.
void SetDefaultFilters();
// Releases every text field; afterwards every text reads as the empty text.
void FreeConfigStrings();

// The text, or "" for null.
const char* NullToEmpty(const char* text);
// Replaces *field (a text field of gConfig) by a heap copy of text (text may be *field
// itself); the old text is kept until FreeConfigStrings, since other threads may still
// read it. A failed allocation leaves the field without text.
void StrAssignCopy(char** field, const char* text);
// The field's text ("" for none), read under the lock StrAssignCopy publishes with.
const char* ReadConfigText(char* const* field);

// "Name=value" lines of every field in table order (texts as given, no text as "<none>"):
// two records with the same dump hold the same values.
std::string ConfigDump();
