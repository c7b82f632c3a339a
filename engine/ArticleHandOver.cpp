/*
 * Connects the article connections to the decoders through the function pointers of
 * g_ArticleLinks. MakeArticleDecodeJob turns a request into a JobDecode, which goes to the
 * published engine's queue or is decoded on the calling thread. The queueDecode entry is set only
 * while an engine is published.
 */
#include "engine/ArticleHandOver.h"

#include "connections/NNTPLinks.h"
#include "decode/DecoderBase.h"
#include "decode/PWTFile.h"
#include "decode/UULine.h"
#include "engine/CPW.h"
#include "engine/DecoderManager.h"
#include "engine/Job.h"
#include "engine/Queue.h"

void (*g_DecodeJobQueued)(JobDecode* job) = nullptr;

namespace {

CPW* s_Engine = nullptr;

std::string PartFileName(const char* setName, int part, int total)
{
    return PWTFile::BuildPartFileName(setName, part, total);
}

bool IsSetComplete(const char* folder, const char* setName, int part, int total, bool log)
{
    return PWTFile::IsSetCompleteAfterStoring(folder, setName, part, total, log);
}

bool DeleteSet(const char* folder, const char* setName, int total, uint32_t method)
{
    return PWTFile::DeleteSet(folder, setName, total, method);
}

bool QueueDecode(const ArticleDecodeRequest& request)
{
    CPW* engine = s_Engine;
    if (!engine)
        return false;
    JobDecode* job = MakeArticleDecodeJob(request);
    // Told before AddJob, while the job's one reference is still held here; once queued, the
    // decoder manager may finish and release the job.
    if (g_DecodeJobQueued)
        g_DecodeJobQueued(job);
    engine->GetQueue()->AddJob(job, request.atFront);
    return true;
}

// The set decoded on the calling thread, as the decoder manager decodes a queued job.
bool DecodeNow(const ArticleDecodeRequest& request, ArticleDecodeResult& result)
{
    JobDecode* job = MakeArticleDecodeJob(request);
    // Needs no window or queue, as Decode works from the job alone. The deletion of parts in
    // OnJobsAvailable is not reached this way.
    DecoderManager decoder;
    decoder.Decode(job);
    result.decoded = job->Decoded;
    result.error = job->Error;
    result.outputPath = job->GetOutputPath();
    // Gives up the job's only reference, so the results are copied out first.
    job->Release();
    return result.decoded;
}

} // namespace

JobDecode* MakeArticleDecodeJob(const ArticleDecodeRequest& request)
{
    // With kJobForce as the only possible flag, DecoderManager::Decode takes the DecodeArticleSet
    // path.
    JobDecode* job = new JobDecode(request.name, static_cast<uint32_t>(request.total), request.partsFolder,
                                   request.destFolder, "", request.newsgroup, request.force ? static_cast<uint32_t>(kJobForce) : 0u,
                                   request.keepParts, false, request.deleteMethod);
    job->Poster = request.poster;
    job->AddRef();
    job->Owner = g_hMainWnd;
    return job;
}

void InstallArticleLinks()
{
    g_ArticleLinks.partFileName = &PartFileName;
    g_ArticleLinks.isSetComplete = &IsSetComplete;
    g_ArticleLinks.deleteSet = &DeleteSet;
    g_ArticleLinks.isUULine = &IsUULine;
    g_ArticleLinks.decodeNow = &DecodeNow;
}

void PublishArticleEngine(CPW* engine)
{
    // Set before the link, so on null a caller already holding QueueDecode gets false.
    s_Engine = engine;
    g_ArticleLinks.queueDecode = engine ? &QueueDecode : nullptr;
}
