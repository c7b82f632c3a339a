/*
 * Keeps the cursor that SetCursor replaced and puts it back on destruction.
 */
#include "dialogs/gui/CPWWaitCursor.h"

CPWWaitCursor::CPWWaitCursor() : m_previous(nullptr), m_wait(LoadCursor(nullptr, IDC_WAIT))
{
    m_previous = SetCursor(m_wait);
}

CPWWaitCursor::~CPWWaitCursor() { SetCursor(m_previous); }
