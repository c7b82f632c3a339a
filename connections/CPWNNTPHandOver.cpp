// What becomes of a stored part at the end of an article job: the article window for an
// article the user wants to read, "text.txt" for a plain-text article, a new name for a
// part of a message/partial article, and a decode job once the whole set is present
// (decoded right here when no worker engine runs).
#include "connections/CPWNNTP.h"

#include "connections/ArticleLinks.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ShredderFile.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"

#include <cstring>

namespace {

void DestroyFile(const std::string& path, uint32_t method)
{
    ShredderFile shredder(path.c_str());
    shredder.Shred(method);
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

void CPWNNTP::ArticleDecode()
{
    const uint32_t method = GetDelMethodParts();
    const bool log = DebugOn() || g_DecLogOn;

    // 1. The user asked to read it: the article window shows the part and destroys it.
    if (m_Purpose & PurposeView) {
        if (g_ArticleLinks.showArticle)
            g_ArticleLinks.showArticle(m_OutputFile.c_str(), method);
        return;
    }

    // 2. A plain-text article goes to "text.txt". The part is destroyed only once its
    // bytes are safely appended; otherwise it stays where it is.
    if ((gSwitches.text || (m_Purpose & PurposeText)) && !m_UUBegin && !m_UUEnd && !m_Binary && !m_yEncBegin &&
        !m_yEncEnd) {
        if (StoreTextArticle()) {
            DestroyFile(m_OutputFile, method);
        } else {
            ErrorLogPrintf("%T: CPWNNTP::ArticleDecode(): Could not append \"%s\" to text.txt. The part is kept.\n",
                           m_OutputFile.c_str());
            Status("Could not append \"%s\" to text.txt.  The part is kept.", m_OutputFile.c_str());
        }
        return;
    }

    // 3. A part of a message/partial article joins the set named by its partial id.
    if (m_Partial && !m_PartialId.IsEmpty() && !m_PowerPost && g_ArticleLinks.partFileName &&
        m_PartialTotal >= 1 && m_PartialNumber >= 1 && m_PartialNumber <= m_PartialTotal) {
        std::string newPath = Paths::AppendPath(
            m_PartsFolder, g_ArticleLinks.partFileName(m_PartialId.GetText(), m_PartialNumber, m_PartialTotal));
        if (MoveFileA(m_OutputFile.c_str(), newPath.c_str())) {
            m_FileName = m_PartialId.GetText();
            m_Part = m_PartialNumber;
            m_Total = m_PartialTotal;
            m_OutputFile = newPath;
        }
    }

    ArticleDecodeRequest request;
    request.name = m_FileName;
    request.total = m_Total;
    request.partsFolder = m_PartsFolder;
    request.destFolder = m_DestFolder;
    request.newsgroup = m_Newsgroup;
    request.poster = m_From;
    request.force = (m_Purpose & PurposeWanted) != 0;
    request.keepParts = GetNoDelPWT() != 0;
    request.deleteMethod = method;
    request.atFront = (m_Purpose & PurposeFirst) != 0;
    if (!g_ArticleLinks.isSetComplete)
        return;

    // 4 and 5. With the worker engine: a complete set becomes a decode job.
    if (g_ArticleLinks.queueDecode) {
        if (log)
            DebugLog("%T: IMC: Checking \"%s\", \"%s\", %d\n", m_PartsFolder.c_str(), m_FileName.c_str(), m_Total);
        bool complete = g_ArticleLinks.isSetComplete(m_PartsFolder.c_str(), m_FileName.c_str(), m_Part, m_Total, log);
        if (log)
            DebugLog(complete ? "%T: IMC: Complete\n" : "%T: IMC: Incomplete\n");
        if (complete && !g_ArticleLinks.queueDecode(request))
            ErrorLogPrintf("%T: CPWNNTP::ArticleDecode(): The decode job for \"%s\" could not be queued.\n",
                           m_FileName.c_str());
        return;
    }

    // 6. No worker engine: the set is decoded here, on this thread.
    if (!g_ArticleLinks.isSetComplete(m_PartsFolder.c_str(), m_FileName.c_str(), m_Part, m_Total, false))
        return;
    if (!g_ArticleLinks.decodeNow)
        return;
    if (log)
        DebugLog("%T: Calling DecodeMimeMesage().\n");
    if (m_Total >= 20 && g_ArticleLinks.reportStatus)
        g_ArticleLinks.reportStatus(("Decoding " + m_FileName).c_str());
    SetStateText("Decoding");
    ArticleDecodeResult result;
    g_ArticleLinks.decodeNow(request, result);
    if (!result.resultText.empty()) {
        Status("%s", result.resultText.c_str());
        if (m_Total >= 20 && g_ArticleLinks.reportStatus)
            g_ArticleLinks.reportStatus(result.resultText.c_str());
    }
    SetStateText("");
    if (log)
        DebugLog("%T: %T MIMEDecoder returned %d, error %d.\n", result.decoded ? 1 : 0, static_cast<int>(result.error));
    if (GetShowPictures() && result.decoded && !result.outputPath.empty()) {
        std::string first = Paths::AppendPath(m_PartsFolder, g_ArticleLinks.partFileName
                                                                 ? g_ArticleLinks.partFileName(m_FileName.c_str(), 0, m_Total)
                                                                 : std::string());
        if (!g_ArticleLinks.partFileName || !FileExists(first))
            first = g_ArticleLinks.partFileName
                        ? Paths::AppendPath(m_PartsFolder, g_ArticleLinks.partFileName(m_FileName.c_str(), 1, m_Total))
                        : m_OutputFile;
        bool taken = g_ArticleLinks.offerToPlugins &&
                     g_ArticleLinks.offerToPlugins(result.outputPath.c_str(), m_From.c_str(), first.c_str());
        if (!taken && g_ArticleLinks.showPicture)
            g_ArticleLinks.showPicture(result.outputPath.c_str(), m_From.c_str(), method);
    }
    if (log)
        DebugLog("%T: DecodeMimeMessage returned.\n");
    if (result.error == 0) {
        if (!GetNoDelPWT() && g_ArticleLinks.deleteSet)
            g_ArticleLinks.deleteSet(m_PartsFolder.c_str(), m_FileName.c_str(), m_Total, method);
    } else {
        ErrorLogPrintf("%T: Not deleting parts of \"%s\" in \"%s\" because the MIME decoder returned error %d.\n",
                       m_FileName.c_str(), m_PartsFolder.c_str(), static_cast<int>(result.error));
    }
}

bool CPWNNTP::StoreTextArticle()
{
    if (!g_ArticleLinks.attachmentsDir)
        return false;
    // No folder formed: a bare "text.txt" would land in whatever folder is current.
    const std::string folder = g_ArticleLinks.attachmentsDir();
    if (folder.empty())
        return false;
    const std::string path = Paths::AppendPath(folder, "text.txt");
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER zero = {};
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(out, zero, &start, FILE_END)) {
        ::CloseHandle(out);
        return false;
    }
    HANDLE in = CreateFileA(m_OutputFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        ::CloseHandle(out);
        return false;
    }
    static const char kSeparator[] = "\r\n=========================\r\n\r\n";
    auto put = [&](const char* data, DWORD length) {
        DWORD written = 0;
        return WriteFile(out, data, length, &written, nullptr) && written == length;
    };
    bool ok = put(kSeparator, sizeof(kSeparator) - 1);
    char block[8192];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, block, sizeof(block), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        ok = put(block, got);
    }
    if (!ok) {
        // A half-appended article is taken back out: text.txt stays as it was, and the
        // part, which the caller keeps, still holds the whole article.
        SetFilePointerEx(out, start, nullptr, FILE_BEGIN);
        SetEndOfFile(out);
        ErrorLogPrintf("%T: CPWNNTP::StoreTextArticle(): Error %d while appending to \"%s\".\n",
                       static_cast<int>(GetLastError()), path.c_str());
    }
    ::CloseHandle(in);
    if (!::CloseHandle(out))
        ok = false;
    return ok;
}
