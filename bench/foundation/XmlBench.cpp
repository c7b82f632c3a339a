// Parsing a large NZB-like document: CPU time, wall time, peak working set, and the ratio
// of the parse to reading the same file into memory.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlParser.h"

namespace {

// A FILETIME counts units of 100 ns in two 32-bit halves. The high half is scaled by 2^32 before
// the low one is added, and 1e7 units make a second: high 1 and low 0 give about 429.5 s.
double Seconds(const FILETIME& ft) { return (static_cast<double>(ft.dwHighDateTime) * 4294967296.0 + ft.dwLowDateTime) / 1e7; }

// Kernel and user time of the whole process, summed over its threads. The creation and exit times
// are filled in only because the call requires them.
double CpuSeconds()
{
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    return Seconds(k) + Seconds(u);
}

// The counter has an arbitrary starting point, so only the difference between two calls means
// anything.
double WallSeconds()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// The peak is the highest value since the process started and never falls, so it also covers
// building and reading the document. The current value can go down again.
double WorkingSetMB(bool peak)
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return static_cast<double>(peak ? pmc.PeakWorkingSetSize : pmc.WorkingSetSize) / (1024.0 * 1024.0);
}

// About 50 MB: files of 100 segments each, as the usual NZB writers lay them out.
std::string MakeNzb(size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n"
           "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\r\n"
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\r\n"
           " <head>\r\n  <meta type=\"title\">Bench &amp; Co</meta>\r\n </head>\r\n";
    char line[512];
    // The size is checked only between files, so the last file entry is always completed and the
    // text ends somewhat above the target.
    for (int file = 0; out.size() < targetBytes; ++file) {
        std::snprintf(line, sizeof line,
                      " <file poster=\"Poster &lt;poster@example.com&gt;\" date=\"1700000000\" "
                      "subject=\"Holiday pictures [%d/999] - &quot;holiday.part%03d.rar&quot; yEnc (1/100)\">\r\n"
                      "  <groups>\r\n   <group>alt.binaries.pictures</group>\r\n  </groups>\r\n  <segments>\r\n",
                      file + 1, file + 1);
        out += line;
        for (int seg = 1; seg <= 100; ++seg) {
            std::snprintf(line, sizeof line,
                          "   <segment bytes=\"%d\" number=\"%d\">part%dof100.%08x%04d@news.example.com</segment>\r\n",
                          396000 + seg, seg, seg, 0x5eed0000u + static_cast<unsigned>(file), seg);
            out += line;
        }
        out += "  </segments>\r\n </file>\r\n";
    }
    out += "</nzb>\r\n";
    return out;
}

} // namespace

int main()
{
    char tempFolder[MAX_PATH];
    GetTempPathA(MAX_PATH, tempFolder);
    const std::string path = std::string(tempFolder) + "pw_xmlbench.nzb";
    {
        // The text lives only in this block, so it is freed before the starting working set is
        // taken below.
        std::string nzb = MakeNzb(50u * 1024u * 1024u);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(nzb.data(), 1, nzb.size(), f) != nzb.size()) {
            std::printf("cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    const double baseMB = WorkingSetMB(false);

    double readBest = 1e9;
    size_t size = 0;
    for (int i = 0; i < 3; ++i) {
        // A new object each round, so no round starts with the text already loaded.
        XmlFile file;
        double w0 = WallSeconds();
        if (!file.Load(path)) {
            std::printf("cannot read %s\n", path.c_str());
            return 1;
        }
        readBest = std::min(readBest, WallSeconds() - w0);
        size = file.GetSize();
    }

    // This copy stays loaded through all the parse rounds. The working set taken after it
    // therefore includes the text, and what is added later can be put down to the tree.
    XmlFile file;
    file.Load(path);
    const double loadedMB = WorkingSetMB(false);
    double parseCpuBest = 1e9, parseWallBest = 1e9, docMB = 0, peakMB = 0;
    int elements = 0;
    for (int round = 0; round < 3; ++round) {
        // Allocated on the heap so that its destruction can be timed apart from the parse.
        XmlDocument* doc = new XmlDocument;
        XmlParser parser;
        parser.SetOptions(XmlParser::OptionTrimText);
        double c0 = CpuSeconds(), w0 = WallSeconds();
        bool ok = parser.Parse(doc, file.GetBuffer());
        // Both clocks are read before the result is looked at, so the checks and the tree walk
        // below stay out of the figures.
        double cpu = CpuSeconds() - c0, wall = WallSeconds() - w0;
        if (!ok) {
            std::printf("parse failed: %d %s\n", parser.GetErrorNumber(), parser.GetErrorText().c_str());
            return 1;
        }
        parseCpuBest = std::min(parseCpuBest, cpu);
        parseWallBest = std::min(parseWallBest, wall);
        // Memory is measured in the first round only, while the tree is still alive. Later rounds
        // may reuse memory freed by earlier ones, which would make the growth look too small.
        if (round == 0) {
            docMB = WorkingSetMB(false) - loadedMB;
            peakMB = WorkingSetMB(true);
            XmlNode* nzb = doc->GetChild(0);
            for (int i = 0; nzb && i < nzb->GetChildCount(); ++i) {
                // The head element is a child of the root too and has no segments, so a null
                // result is skipped. Each file entry adds 100 to the count.
                XmlNode* segments = nzb->GetChild(i)->FindOrCreate("segments", "", "", false);
                if (segments) elements += segments->GetChildCount();
            }
        }
        double d0 = WallSeconds();
        delete doc;
        if (round == 0) std::printf("  tree destruction: %.3f s\n", WallSeconds() - d0);
    }
    // Here a MB is 2^20 bytes, the same unit WorkingSetMB uses, so the tree size can be divided by
    // the file size.
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("  document: %.1f MB, %d segments\n", mb, elements);
    std::printf("  file read (best of 3): %.3f s, %.0f MB/s\n", readBest, mb / readBest);
    std::printf("  parse (best of 3): CPU %.3f s, wall %.3f s, %.0f MB/s\n", parseCpuBest, parseWallBest,
                mb / parseWallBest);
    std::printf("  parse / read ratio (wall): %.1f\n", parseWallBest / readBest);
    std::printf("  working set: start %.0f MB, text loaded %.0f MB, tree %.0f MB (%.1f x the file), peak %.0f MB\n",
                baseMB, loadedMB, docMB, docMB / mb, peakMB);
    DeleteFileA(path.c_str());
    return 0;
}
