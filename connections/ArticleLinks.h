#pragma once
// What the article job and its hand-over need of the layers above the connections,
// published by them at start-up (the engine: part files, the job queue, the decoders;
// the main window: its folders, windows and plug-ins). An entry left null is skipped,
// as each line says; the connections never include those layers themselves.
#include <cstdint>
#include <map>
#include <string>

// One complete part set to decode, as the hand-over describes it.
struct ArticleDecodeRequest {
    std::string name;          // set name
    int total = 0;
    std::string partsFolder;
    std::string destFolder;
    std::string newsgroup;
    std::string poster;        // the "From" address, or empty
    bool force = false;        // wanted unconditionally: no filename filter, no history
    bool keepParts = false;    // "NoDelPWT"
    uint32_t deleteMethod = 0; // "DelMethodParts"
    bool atFront = false;      // decode before the jobs already queued
};

// What a decode on the calling thread produced.
struct ArticleDecodeResult {
    bool decoded = false;
    uint32_t error = 0;
    std::string resultText;
    std::string outputPath;
};

struct ArticleLinks {
    // Part files (decoding layer). Without partFileName no article can be stored: the
    // job fails before it sends anything.
    std::string (*partFileName)(const char* setName, int part, int total) = nullptr;
    // Whether the set of the part just stored (its number given) is whole and free.
    bool (*isSetComplete)(const char* folder, const char* setName, int part, int total, bool log) = nullptr;
    bool (*deleteSet)(const char* folder, const char* setName, int total, uint32_t method) = nullptr;
    // A full UU data line (a binary body); null: no line counts as one.
    bool (*isUULine)(const char* line) = nullptr;

    // The worker engine is running: hand the set to its job queue. True when queued.
    // Null while there is no engine; the set is then decoded on the calling thread.
    bool (*queueDecode)(const ArticleDecodeRequest& request) = nullptr;
    // Decodes the set now, on the calling thread (the MIME article decoder).
    bool (*decodeNow)(const ArticleDecodeRequest& request, ArticleDecodeResult& result) = nullptr;

    // The main window: its attachments folder (no group); the article text window,
    // which shows the file and then destroys it with the method; the plug-ins' OnViewFile
    // (true when one took the file); the picture viewer; the dial-up status text.
    std::string (*attachmentsDir)() = nullptr;
    void (*showArticle)(const char* path, uint32_t deleteMethod) = nullptr;
    bool (*offerToPlugins)(const char* decodedPath, const char* poster, const char* articlePath) = nullptr;
    void (*showPicture)(const char* path, const char* poster, uint32_t deleteMethod) = nullptr;
    void (*reportStatus)(const char* text) = nullptr;
};

extern ArticleLinks g_ArticleLinks;

// Articles seen per number of commas in their "Newsgroups:" line (HEAD only); the main
// window prints it at exit.
class CrosspostHistogram {
public:
    void Add(int commas);
    uint32_t Count(int commas) const;
    const std::map<int, uint32_t>& Counts() const { return m_Counts; }
    void Clear() { m_Counts.clear(); }
private:
    std::map<int, uint32_t> m_Counts;   // a map: the comma count comes from the server
};
extern CrosspostHistogram g_CrosspostHistogram;
