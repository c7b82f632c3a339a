// Queue files (".pwq") and NZB import of the download queue.
#include "engine/DownloadQueue.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "connections/CommandArgument.h"
#include "foundation/FileBuf.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/SafeSave.h"
#include "foundation/settings/Config.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlParser.h"
#include "headers/GroupList.h"
#include "headers/MasterList.h"
#include "headers/MsgIdManager.h"
#include "headers/SubjectParser.h"
#include "headers/UnreadableFile.h"

namespace {

const char kSignature[] = "[PellwickQueue]";

// The longest message-id the connection sends (longer ones it refuses at the request).
const size_t kMaxMessageId = 1003;
// A queue file's subject line is shorter than this.
const size_t kMaxQueueSubject = 2048;

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsAsciiSpace(text[b])) ++b;
    while (e > b && IsAsciiSpace(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// The leading decimal number of an attribute. ok is false for a text that does not
// begin with a digit (after an optional "-"); overflow is set (and ok false) for one whose
// value does not fit in 63 bits.
int64_t LeadingNumber(const std::string& text, bool& ok, bool* overflow = nullptr)
{
    ok = false;
    if (overflow)
        *overflow = false;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (INT64_MAX - (text[i] - '0')) / 10) {
            if (overflow)
                *overflow = true;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    ok = true;
    return negative ? -value : value;
}

XmlNode* FindElementChild(const XmlNode* parent, const char* name)
{
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        XmlNode* c = parent->GetChild(i);
        if (c && c->GetType() == XmlNode::TypeElement && c->Name() == name)
            return c;
    }
    return nullptr;
}

} // namespace

// --- saving -----------------------------------------------------------------------------

bool CDownloadQueue::Save()
{
    if (!m_damagedInPlace.empty() && _stricmp(m_damagedInPlace.c_str(), GetPath().c_str()) == 0) {
        // What the damaged file holds past the damage is nowhere else: it is not written over.
        if (!MoveUnreadableFileAside(m_damagedInPlace, "was damaged when it was loaded", "CDownloadQueue::Save()")) {
            ErrorLogPrintf("%T: CDownloadQueue::Save(): \"%s\" is not replaced: it could not be moved aside.\n",
                           m_damagedInPlace.c_str());
            return false;
        }
        m_damagedInPlace.clear();
    }
    std::string text;
    text.reserve(64 + m_count * 128);
    text += kSignature;
    text += "\r\n";
    text += std::to_string(kVersion) + "\r\n";
    std::vector<Item*> ordered;
    CollectInOrder(ordered);
    for (const Item* item : ordered) {
        text += item->group ? item->group->GetName() : "";
        text += "\r\n";
        text += item->number.ToString() + "\r\n";
        if (item->number == ArticleNumber::Max()) {
            text += item->article->subject.c_str();
        } else {
            std::string subject;
            item->article->GetPartSubject(subject);
            text += subject;
        }
        text += "\r\n";
        text += std::to_string(item->purpose) + "\r\n";
        text += std::to_string(item->age) + "\r\n";
        text += std::to_string(item->xover) + "\r\n";
        bool folder = item->additional && !item->additional->Folder.empty();
        text += folder ? "1\r\n" : "0\r\n";
        if (folder)
            text += item->additional->Folder + "\r\n";
    }
    // The old file stays whole until the new one is completely written.
    const std::string path = GetPath();
    if (SafeSave(path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }))
        return true;
    ErrorLogPrintf("%T: CDownloadQueue::Save(): the queue could not be written to \"%s\"; the file was left as it "
                   "was.\n",
                   path.c_str());
    return false;
}

// --- loading a queue file ---------------------------------------------------------------

bool CDownloadQueue::Load(CGroupList* groups)
{
    if (!groups) {
        ErrorLogPrintf("%T: CDownloadQueue::Load(): pList is NULL.");
        return false;
    }
    return Load(groups, GetPath().c_str());
}

bool CDownloadQueue::Load(CGroupList* groups, const char* path)
{
    FileBuf file;
    if (!path || !file.Load(path)) {
        ErrorLogLastError("Loading queue file.", "CDownloadQueue::Load()");
        return false;
    }
    const char* line = nullptr;
    size_t length = 0;
    if (!file.ReadLine(line, length)) {
        ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read signature.");
        return false;
    }
    size_t sigLength = sizeof kSignature - 1;
    if (length < sigLength || std::memcmp(line, kSignature, sigLength) != 0) {
        ErrorLogPrintf("%T: CDownloadQueue::Load(): Queue must begin with \"[PellwickQueue]\".");
        return false;
    }
    int version = 0;
    if (!file.ReadInt(version)) {
        ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read version.");
        return false;
    }
    if (version > kVersion) {
        ErrorLogPrintf("%T: CDownloadQueue::Load(): File version is in an unknown format.  Try upgrading Pellwick.");
        return false;
    }

    bool result = true;
    // A record cut short or out of bounds ends the load: the file is moved aside, since a
    // save over it would keep only the items before the damage.
    bool damaged = false;
    bool keepAside = false;
    // Consecutive records of one file share their header strings.
    std::deque<CArticleInfo*> recent;
    while (file.ReadLine(line, length)) {
        if (length >= 1024) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Newsgroup name too long.\n");
            damaged = true;
            break;
        }
        std::string groupName(line, length);
        ArticleNumber number;
        if (version >= 5) {
            if (!file.ReadLine(line, length) || length >= 128) {
                ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read article.\n");
                damaged = true;
                break;
            }
            number = ArticleNumber(std::string(line, length).c_str());
        } else {
            int old = 0;
            if (!file.ReadInt(old)) {
                ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read old article number.\n");
                damaged = true;
                break;
            }
            number = ArticleNumber(static_cast<int64_t>(old));
        }
        if (!file.ReadLine(line, length)) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read subject.\n");
            damaged = true;
            break;
        }
        if (length >= kMaxQueueSubject) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Subject too long.\n");
            damaged = true;
            break;
        }
        std::string subject(line, length);
        int purpose = 0, age = 0, xover = 0, flags = 0;
        if (!file.ReadInt(purpose)) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read purpose.\n");
            damaged = true;
            break;
        }
        if (version >= 2 && !file.ReadInt(age)) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read age.\n");
            damaged = true;
            break;
        }
        if (version >= 3 && !file.ReadInt(xover)) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read xover flag.\n");
            damaged = true;
            break;
        }
        if (version >= 4 && !file.ReadInt(flags)) {
            ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read flags.\n");
            damaged = true;
            break;
        }
        std::string folder;
        if (flags & 1) {
            if (!file.ReadLine(line, length)) {
                ErrorLogPrintf("%T: CDownloadQueue::Load(): Failed to read folder.\n");
                damaged = true;
                break;
            }
            folder.assign(line, length);
        }
        CGroup* group = nullptr;
        if (number != ArticleNumber::Max()) {
            group = groups ? groups->Find(groupName.c_str()) : nullptr;
            if (!group) {
                // The item cannot be queued without its group, but the records after it
                // are whole: they are loaded, and the file is kept aside as it is so that
                // a save does not drop this item for good.
                ErrorLogPrintf("%T: CDownloadQueue::Load(): Group doesn't exist.\n");
                result = false;
                keepAside = true;
                continue;
            }
        } else if (version < 5) {
            // Keys written before the id field was escaped hold the id as it was: escape
            // it now, so a "%" in it is not taken for an escape.
            std::string id, rest;
            const char* bang1 = std::strchr(subject.c_str(), '!');
            if (bang1) {
                id.assign(subject.c_str(), bang1);
                subject = EscapeArticleKeyField(id) + bang1;
            }
        }
        CQueueAdditional* additional = flags ? new CQueueAdditional(folder) : nullptr;
        CArticleInfo* header = new CArticleInfo();
        header->SetNumber(number);
        header->SetSubject(subject.c_str());
        header->SetField(6, static_cast<uint32_t>(age));
        header->ComputeSubjectKey();
        for (const CArticleInfo* kept : recent)
            if (kept->subjectKey == header->subjectKey) {
                header->InheritFrom(*kept);
                break;
            }
        Add(header, additional, group, number, subject.c_str(), age, xover, StateAvailable, false, purpose, false);
        if (additional)
            additional->Release();
        recent.push_front(header);
        if (recent.size() > 31) {
            delete recent.back();
            recent.pop_back();
        }
    }
    for (CArticleInfo* kept : recent)
        delete kept;
    bool movedAside = true;
    if (damaged) {
        movedAside = MoveUnreadableFileAside(path, "is damaged (the items before the damage were loaded)",
                                             "CDownloadQueue::Load()");
        result = false;
    } else if (keepAside) {
        movedAside = MoveUnreadableFileAside(
            path, "names a group the group list does not have (the other items were loaded)", "CDownloadQueue::Load()");
    }
    if (!movedAside)
        m_damagedInPlace = path;
    RedrawList();
    UpdateCountLabel();
    return result;
}

// --- NZB import -------------------------------------------------------------------------

bool CDownloadQueue::LoadNZB(const char* path, const MasterList* master, int32_t purpose)
{
    XmlFile file;
    XmlDocument document;
    XmlParser parser;
    bool read = path && file.Load(path);
    const char* text = read ? file.GetBuffer() : nullptr;
    // The parser takes no byte-order mark; many NZB writers put one first.
    if (text && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
        text += 3;
    if (!text || !parser.Parse(&document, text)) {
        int number = 0, line = 0, column = 0;
        std::string comment;
        if (text) {
            const char* lineStart = nullptr;
            parser.GetErrorPosition(line, column, lineStart);
            number = parser.GetErrorNumber();
            comment = parser.GetErrorText();
        }
        std::string message = "Error #" + std::to_string(number) + " at line " + std::to_string(line) +
                              ", Position " + std::to_string(column) + "\nComment: " + comment +
                              "\nFailed to load NZB file.";
        PWMessageBox(nullptr, message.c_str(), " Pellwick - XML parser error", MB_OK | MB_ICONERROR);
        return false;
    }
    XmlNode* root = FindElementChild(&document, "nzb");
    if (!root) {
        PWMessageBox(nullptr, "nzb Node not found", "", MB_OK);
        return false;
    }

    const bool historyOn = !(purpose & 2) && GetMsgIdSkip() && GetMsgIdDays() >= 1;
    for (int f = 0; f < root->GetChildCount(); ++f) {
        XmlNode* fileNode = root->GetChild(f);
        if (!fileNode || fileNode->GetType() != XmlNode::TypeElement || fileNode->Name() != "file")
            continue;
        // A subject is one line: a line break in the attribute ("&#10;") would end it for
        // the article's subject field, and its counter with it.
        std::string subject = fileNode->GetAttribute("subject");
        for (char& c : subject)
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';

        // The first group the server carries, else the first group; a name that could
        // not be sent as one command argument is never taken.
        std::string group, firstGroup;
        bool listed = false;
        if (XmlNode* groupsNode = FindElementChild(fileNode, "groups")) {
            for (int g = 0; g < groupsNode->GetChildCount() && !listed; ++g) {
                XmlNode* gn = groupsNode->GetChild(g);
                if (!gn || gn->GetType() != XmlNode::TypeElement || gn->Name() != "group")
                    continue;
                std::string name = Trim(gn->TextView());
                if (!IsSafeCommandArgument(name, false)) {
                    ErrorLogPrintf("%T: LoadNZB: Group \"%s\" of \"%s\" refused: not a valid newsgroup name.\n",
                                   name.substr(0, 200).c_str(), subject.substr(0, 200).c_str());
                    continue;
                }
                if (firstGroup.empty())
                    firstGroup = name;
                if (master && master->Contains(name.c_str())) {
                    group = name;
                    listed = true;
                }
            }
        }
        if (!listed)
            group = firstGroup;

        XmlNode* segments = FindElementChild(fileNode, "segments");
        if (!segments)
            continue;
        uint32_t part = 0, total = 0;
        if (!FindPartCounter(subject.c_str(), &part, &total) || total == 0 || total > INT_MAX)
            total = 1;
        // The segments are checked first and queued together: a file is never half taken.
        struct Segment {
            int number;
            int64_t size;
            std::string id;
        };
        std::vector<Segment> taken;
        for (int s = 0; s < segments->GetChildCount(); ++s) {
            XmlNode* seg = segments->GetChild(s);
            if (!seg || seg->GetType() != XmlNode::TypeElement || seg->Name() != "segment")
                continue;
            bool ok = false, overflow = false;
            std::string numberText = seg->GetAttribute("number");
            int64_t n = LeadingNumber(numberText, ok, &overflow);
            if (!ok && !overflow)
                n = 0;
            if (overflow || n < 0 || n > INT_MAX) {
                ErrorLogPrintf("%T: LoadNZB: Segment number \"%s\" of \"%s\" refused: out of range.\n",
                               numberText.c_str(), subject.substr(0, 200).c_str());
                continue;
            }
            int64_t size = LeadingNumber(seg->GetAttribute("bytes"), ok);
            if (!ok || size < 0)
                size = 0;
            std::string id = Trim(seg->TextView());
            if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
                id = id.substr(1, id.size() - 2);
            // The id goes into an ARTICLE command: one that could end the line, carry a
            // second command or overrun the connection's limit is never queued.
            if (id.size() > kMaxMessageId || !IsSafeCommandArgument(id, true)) {
                ErrorLogPrintf("%T: LoadNZB: Segment %d of \"%s\" refused: message-id \"%s\" is not valid.\n",
                               static_cast<int>(n), subject.substr(0, 200).c_str(), id.substr(0, 200).c_str());
                continue;
            }
            if (historyOn) {
                CMsgId* entry = nullptr;
                if (gMsgIdManager.Find(id.c_str(), &entry) && entry && (entry->m_flags & CMsgId::kFlagBody)) {
                    if (g_LogOn)
                        DebugLog("%T: LoadNZB: MsgId history blocked part %d subject: %s\n", static_cast<int>(n),
                                 subject.substr(0, 200).c_str());
                    continue;
                }
            }
            taken.push_back({static_cast<int>(n), size, std::move(id)});
        }
        if (taken.empty())
            continue;

        // A queue file gives back no subject line of kMaxQueueSubject characters or more
        // (its reader takes one for a damaged record): a longer subject is shortened once
        // for the whole file, keeping its beginning and its end, where names and counters
        // stand. The total was read from the whole subject above.
        size_t longestKey = 0;
        for (const Segment& segment : taken)
            longestKey = std::max(longestKey, MakeArticleKey("", group.c_str(), segment.id.c_str(), segment.number,
                                                             static_cast<int>(total))
                                                  .size());
        // Room for a useful subject; a file whose ids and group leave none is refused whole.
        const size_t kMinSubject = 64;
        if (longestKey + kMinSubject >= kMaxQueueSubject) {
            ErrorLogPrintf("%T: LoadNZB: File \"%s\" refused: its group and message-ids are too long for the "
                           "queue.\n",
                           subject.substr(0, 200).c_str());
            continue;
        }
        const size_t room = kMaxQueueSubject - 1 - longestKey;
        if (subject.size() > room) {
            static const char kCut[] = " ... ";
            const size_t keep = room - (sizeof kCut - 1);
            ErrorLogPrintf("%T: LoadNZB: The subject \"%s...\" (%d characters) is shortened to %d for the queue.\n",
                           subject.substr(0, 200).c_str(), static_cast<int>(subject.size()), static_cast<int>(room));
            // The cuts fall between characters: a UTF-8 sequence is never split.
            auto continuation = [&](size_t i) { return (static_cast<unsigned char>(subject[i]) & 0xC0) == 0x80; };
            size_t headEnd = keep / 2, tailStart = subject.size() - (keep - keep / 2);
            while (headEnd > 0 && continuation(headEnd))
                --headEnd;
            while (tailStart < subject.size() && continuation(tailStart))
                ++tailStart;
            subject = subject.substr(0, headEnd) + kCut + subject.substr(tailStart);
        }
        for (const Segment& segment : taken) {
            CArticleInfo header;
            header.SetNumber(ArticleNumber::Max());
            header.bytes = segment.size;
            std::string key = MakeArticleKey(subject.c_str(), group.c_str(), segment.id.c_str(), segment.number,
                                             static_cast<int>(total));
            header.SetSubject(key.c_str());
            header.SetField(6, 0);
            Add(&header, nullptr, nullptr, ArticleNumber::Max(), key.c_str(), 0, 0, StateAvailable, false, purpose,
                false);
        }
    }
    RedrawList();
    UpdateCountLabel();
    return true;
}
