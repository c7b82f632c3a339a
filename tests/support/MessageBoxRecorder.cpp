/*
 * Keeps the boxes and the answer at file scope, because the hook is a static function with no
 * recorder object to reach; one mutex guards both. The constructor empties the list before it
 * installs the hook, so no new box is lost, and the destructor puts the previous hook back.
 */
#include "MessageBoxRecorder.h"

#include <mutex>

namespace pwtest {

namespace {
std::mutex g_mutex;
std::vector<RecordedBox> g_boxes;
int g_answer = IDOK;
} // namespace

MessageBoxRecorder::MessageBoxRecorder(int answer)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_boxes.clear();
        g_answer = answer;
    }
    m_previous = SetMessageBoxHook(&MessageBoxRecorder::Hook);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHook(m_previous);
}

int MessageBoxRecorder::Hook(HWND owner, const char* text, const char* caption, UINT type)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_boxes.push_back({owner, text ? text : "<null>", caption ? caption : "<null>", type});
    return g_answer;
}

std::vector<RecordedBox> MessageBoxRecorder::Boxes() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy is made under the lock, so later boxes do not change it.
    return g_boxes;
}

size_t MessageBoxRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_boxes.size();
}

void MessageBoxRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_boxes.clear();
}

void MessageBoxRecorder::SetAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answer = answer;
}

} // namespace pwtest
