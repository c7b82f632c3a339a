#pragma once
// Turns queued decode jobs into files on the worker thread: told by the queue that jobs
// wait, it claims the first unclaimed one, decodes its part set, deletes the parts when
// the job asks for it, reports the job finished and asks for the next.
#include <windows.h>

#include <cstdint>

#include "foundation/BaseWnd.h"

class Queue;
class JobDecode;

#define PW_DM_SETQUEUE (WM_APP + 10)
#define PW_DM_QUEUENOTIFICATION (WM_APP + 11)

class DecoderManager : public BaseWnd {
public:
    DecoderManager();
    ~DecoderManager() override;
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetQueue(Queue* queue);
    // True when a job was decoded.
    bool OnJobsAvailable();
    // Decodes one job and stores the results in it; the queue is not touched.
    void Decode(JobDecode* job);

    bool LogEnabled;
    Queue* m_pQueue;

private:
    void DecodeArticleSet(JobDecode* job);
    void DecodeStoredSet(JobDecode* job);
    // The error of the decoder that ran last. A stored set reports 0 to its owner whatever
    // happened, but its parts must still survive a failed decode.
    uint32_t m_lastDecoderError;
};
