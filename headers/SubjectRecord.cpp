/*
 * Fills the record once, at construction; the parsers read the stored copy, never the caller's
 * pointer.
 */
#include "headers/SubjectRecord.h"

#include "headers/SubjectParser.h"

SubjectRecord::SubjectRecord(const char* subject) : m_subject(subject != nullptr ? subject : "")
{
    ExtractFileNameWithBlanks(m_subject.GetText(), m_fileName, sizeof(m_fileName), false);
    FindPartCounter(m_subject.GetText(), &m_part, &m_total);
}
