#pragma once
// The engine's side of the article hand-over, published to the connections (which sit
// below the engine and the decoders): part-file names and sets, the UU line test, the
// job queue for complete sets, and decoding on the GUI thread when no engine runs.
#include "connections/ArticleLinks.h"

class CPW;
class JobDecode;

// Fills the part-file, UU-line and GUI-thread decoding entries of g_ArticleLinks.
void InstallArticleLinks();
// The running engine whose queue takes complete sets; null (no engine, or the engine is
// about to stop) makes the connections decode on their own thread. Call on the GUI thread
// before the engine thread is stopped.
void PublishArticleEngine(CPW* engine);
// Told of every decode job the hand-over queues (the main window's list of running
// decodes); it gets the pointer only, no reference.
extern void (*g_DecodeJobQueued)(JobDecode* job);
// Builds the decode job the hand-over queues: owner the main window, one reference for
// the queue.
JobDecode* MakeArticleDecodeJob(const ArticleDecodeRequest& request);
