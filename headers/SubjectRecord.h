#pragma once
// What the queue tab of a search session keeps for one queued subject: the subject, the
// file name taken from it, its part counter, and a second text the tab fills when it needs
// one (empty at first). Both texts stay inline up to 128 bytes.
#include <cstdint>

#include "foundation/FlexiString.h"

class SubjectRecord {
public:
    explicit SubjectRecord(const char* subject);
    virtual ~SubjectRecord() = default;

    const char* GetSubject() const { return m_subject.GetText(); }
    const char* GetFileName() const { return m_fileName; }
    uint32_t GetPart() const { return m_part; }
    uint32_t GetTotal() const { return m_total; }
    CFlexiString<128>& Extra() { return m_extra; }

private:
    CFlexiString<128> m_subject;
    char m_fileName[128];
    uint32_t m_part = 1;
    uint32_t m_total = 1;
    CFlexiString<128> m_extra;
};
