// The XML tree: lookups, paths with keys, ownership; and the writer's layout, escaping and
// safe save, checked against golden files and by write-then-parse round trips.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/SafeSave.h"
#include "foundation/xml/StringParser.h"
#include "foundation/xml/Xml.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlParser.h"
#include "support/TestSupport.h"

#include <windows.h>

namespace {

// A golden file that cannot be read is recorded as a failure that names it, and the test goes on,
// so the comparison that follows runs too. Comparisons are byte for byte and the writer ends its
// lines with \r\n, so the golden files must keep those line ends on disk.
std::string Golden(const char* name)
{
    std::string bytes;
    EXPECT_TRUE(pwtest::ReadFileBytes(pwtest::SourceDir() + "\\tests\\foundation\\data\\xml\\" + name, bytes)) << name;
    return bytes;
}

// Points the document at out.xml in the test's folder, so its folder and file name are changed for
// good. Each call overwrites the same file, but the bytes are returned as a copy; two calls within
// one EXPECT_EQ therefore do not disturb each other.
std::string SaveToString(XmlDocument& doc, const pwtest::TempDir& dir)
{
    doc.SetFolder(dir.Path());
    doc.SetFileName("out.xml");
    EXPECT_TRUE(doc.Save());
    std::string bytes;
    EXPECT_TRUE(pwtest::ReadFileBytes(doc.GetFullPath(), bytes));
    return bytes;
}

// The error string is touched only on failure and then holds number and text, such as "39
// Non-empty element must have an End Tag.". The text goes in as a C string, so anything after a
// NUL byte is not parsed.
bool ParseInto(XmlDocument& doc, const std::string& text, std::string* error = nullptr)
{
    XmlParser parser;
    bool ok = parser.Parse(&doc, text.c_str());
    if (!ok && error) *error = std::to_string(parser.GetErrorNumber()) + " " + parser.GetErrorText();
    return ok;
}

// ---- paths ----
struct PathCase {
    const char* path;
    bool keyApplies; // the key is matched (and created) on the final element
};

TEST(XmlNodePaths, SeparatorFormsLeadToTheSameElement)
{
    // The trailing slash in "A/B/" leaves an empty last step, which is no element that a key could
    // be matched on. That form therefore returns B even when a key is given that B does not have.
    const PathCase cases[] = {{"A/B", true}, {"A\\B", true}, {"\\A\\B", true}, {"A//B", true}, {"A/B/", false}};
    for (const PathCase& c : cases) {
        XmlDocument doc;
        XmlNode* b = doc.FindOrCreate("A/B", "", "", true);
        ASSERT_NE(nullptr, b);
        // Creation is off here, so the same pointer proves that the form found the existing B.
        EXPECT_EQ(b, doc.FindOrCreate(c.path, "", "", false)) << c.path;
        // With a key that B lacks: only forms naming B last look for (and create) a keyed B.
        XmlNode* keyed = doc.FindOrCreate(c.path, "Name", "x", false);
        if (c.keyApplies)
            EXPECT_EQ(nullptr, keyed) << c.path;
        else
            EXPECT_EQ(b, keyed) << c.path;
    }
}

TEST(XmlNodePaths, EmptyAndSeparatorOnlyPathsAreTheNodeItself)
{
    XmlDocument doc;
    for (const char* p : {"", "/", "\\", "//\\"}) {
        EXPECT_EQ(&doc, doc.FindOrCreate(p, "", "", false)) << p;
        // Creation is on and a key is given, yet with no element name in the path there is nothing
        // to match or create. The child count after the loop confirms that none of the four forms
        // added a node.
        EXPECT_EQ(&doc, doc.FindOrCreate(p, "K", "v", true)) << p;
    }
    EXPECT_EQ(0, doc.GetChildCount());
}

TEST(XmlNodePaths, KeyedCreateAddsSecondElementAndFindsItAgain)
{
    XmlDocument doc;
    XmlNode* first = doc.FindOrCreate("A/B", "", "", true);
    // A key is nothing but a child element with a given text, so setting the child by hand makes
    // this B findable under Name = "y" later on.
    first->SetChildText("Name", "y");
    // The existing B has Name "y", so it does not match "x". A second B is added under the same A,
    // and its Name child is created along with it.
    XmlNode* second = doc.FindOrCreate("A/B", "Name", "x", true);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    XmlNode* a = doc.FindOrCreate("A", "", "", false);
    ASSERT_EQ(2, a->GetChildCount());
    ASSERT_EQ(1, second->GetChildCount());
    EXPECT_EQ("Name", second->GetChild(0)->GetName());
    EXPECT_EQ("x", second->GetChild(0)->GetText());
    EXPECT_EQ(second, second->GetChild(0)->GetParent());
    // Creation is still on, but the keyed B now exists, so the same node comes back. The count of
    // 2 below would be 3 if the key were ignored on lookup.
    EXPECT_EQ(second, doc.FindOrCreate("A/B", "Name", "x", true));
    EXPECT_EQ(first, doc.FindOrCreate("A/B", "Name", "y", false));
    EXPECT_EQ(2, a->GetChildCount());
    EXPECT_EQ(a, second->GetParent());
    EXPECT_EQ(&doc, a->GetParent());
}

TEST(XmlNodePaths, NamesAreCaseSensitiveAndMissingPathsChangeNothing)
{
    XmlDocument doc;
    doc.FindOrCreate("Settings", "", "", true);
    EXPECT_EQ(nullptr, doc.FindOrCreate("settings", "", "", false));
    // Reading through a missing path must return the default and must not create the steps on the
    // way; the child count on the next line would show a stray "Missing".
    EXPECT_EQ("dflt", doc.GetChildText("Settings/Missing/Deep", "dflt"));
    EXPECT_EQ(0, doc.GetChild(0)->GetChildCount());
    // An element that exists but is empty is not a missing one: its own empty text wins over the
    // default.
    ASSERT_TRUE(doc.SetChildText("Settings/Empty", ""));
    EXPECT_EQ("", doc.GetChildText("Settings/Empty", "dflt"));
}

TEST(XmlNode, TypedTextAttributesAndChildren)
{
    XmlDocument doc;
    ASSERT_TRUE(doc.SetChildTextTyped("R/N", -5));
    EXPECT_EQ("-5", doc.GetChildText("R/N", ""));
    // Zero is written as a real value and replaces the "-5" in the same element; it must not be
    // taken for "no value".
    ASSERT_TRUE(doc.SetChildTextTyped("R/N", 0));
    EXPECT_EQ("0", doc.GetChildText("R/N", ""));
    XmlNode* r = doc.FindOrCreate("R", "", "", false);
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first would
    // overflow on it.
    r->SetTextTyped(INT32_MIN);
    EXPECT_EQ("-2147483648", r->GetText());

    // An absent attribute reads as an empty string, so this call alone cannot tell it from one
    // that is present but empty.
    EXPECT_EQ("", r->GetAttribute("missing"));
    r->SetAttribute("k", "1");
    r->SetAttribute("k", "2");
    EXPECT_EQ("2", r->GetAttribute("k"));

    r->AddChild(doc.NewElement("c1"));
    r->AddChild(doc.NewElement("c2"));
    EXPECT_EQ(nullptr, r->RemoveChild(-1));
    // The child count is one past the last valid index. Out-of-range removals return null and
    // leave the children alone, which the removal at index 0 below relies on.
    EXPECT_EQ(nullptr, r->RemoveChild(r->GetChildCount()));
    XmlNode* removed = r->RemoveChild(0); // N, c1, c2 -> c1, c2
    ASSERT_NE(nullptr, removed);
    EXPECT_EQ("N", removed->GetName());
    // RemoveChild hands the node over to the caller, who must delete it or put it back into a
    // tree.
    delete removed;
    EXPECT_EQ("c1", r->GetChild(0)->GetName());
    EXPECT_EQ("c2", r->GetChild(1)->GetName());
    EXPECT_EQ(nullptr, r->GetChild(2));
}

// A parsed document keeps its nodes in bulk storage of its own: edits on them must come out
// as on any node, and a removed child must stay usable after its document is gone.
TEST(XmlNode, ParsedNodesEditLikeBuiltOnesAndRemovedOnesOutliveTheDocument)
{
    pwtest::TempDir dir;
    XmlDocument* doc = new XmlDocument;
    ASSERT_TRUE(ParseInto(*doc, "<r k=\"1\"><a x=\"2\">one</a><!--c--><b>two<c/></b></r>"));
    XmlNode* r = doc->GetChild(0);
    XmlNode* a = r->GetChild(0);
    // Comments count as children, so b sits at index 2, behind a and the comment.
    XmlNode* b = r->GetChild(2);
    EXPECT_EQ("one", a->Text());
    a->SetText("uno");
    // "w" is set after "x", while the expected text has it first. Attributes are kept in name
    // order, so both documents save the same bytes.
    a->SetAttribute("w", "0");
    EXPECT_EQ(2u, a->Attributes().size());
    EXPECT_EQ("uno", a->GetText());
    // Appending through the reference changes the node's own text: "two" becomes "two!", still
    // written ahead of the child c.
    b->MutableText() += "!";
    r->AddChild(doc->NewElement("d"));
    XmlDocument expected;
    ASSERT_TRUE(ParseInto(expected, "<r k=\"1\"><a w=\"0\" x=\"2\">uno</a><!--c--><b>two!<c/></b><d/></r>"));
    // Comparing the saved forms covers the changed text, the new attribute and the added child in
    // one step, without walking both trees.
    EXPECT_EQ(SaveToString(expected, dir), SaveToString(*doc, dir));

    XmlNode* removed = r->RemoveChild(2);
    ASSERT_NE(nullptr, removed);
    // Left over are a, the comment and d. The new node d, which was not parsed, moves from index 3
    // to 2 and keeps its parent.
    EXPECT_EQ(3, r->GetChildCount());
    EXPECT_EQ("d", r->GetChild(2)->GetName());
    EXPECT_EQ(r, r->GetChild(2)->GetParent());
    // From here on the removed subtree has to stand on its own: name, text, child and the child's
    // parent pointer are all read after the document is deleted.
    delete doc;
    EXPECT_EQ(nullptr, removed->GetParent());
    EXPECT_EQ("b", removed->GetName());
    EXPECT_EQ("two!", removed->GetText());
    ASSERT_EQ(1, removed->GetChildCount());
    EXPECT_EQ("c", removed->GetChild(0)->GetName());
    EXPECT_EQ(removed, removed->GetChild(0)->GetParent());
    delete removed;
}

// Moving a parsed node (a server list's move up or down) keeps the node itself: pointers to
// it and into its subtree stay valid, in the document and after it is gone.
TEST(XmlNode, RemovedParsedNodesAreTheNodesThemselves)
{
    pwtest::TempDir dir;
    XmlDocument* doc = new XmlDocument;
    ASSERT_TRUE(ParseInto(*doc, "<r><s n=\"1\"><h>one</h></s><s n=\"2\"><h>two</h></s><s n=\"3\"/></r>"));
    XmlNode* r = doc->GetChild(0);
    XmlNode* first = r->GetChild(0);
    // Taken before the removal, so the later checks show that the child was neither copied nor
    // moved either.
    XmlNode* host = first->GetChild(0);
    XmlNode* removed = r->RemoveChild(0);
    EXPECT_EQ(first, removed);
    EXPECT_EQ(host, first->GetChild(0));
    EXPECT_EQ(first, host->GetParent());
    // With one of three children taken out, two remain and the valid insert positions are 0 to 2.
    // A refused insert leaves the node with the caller, which is why the same pointer can be tried
    // again and finally placed.
    EXPECT_FALSE(r->InsertChild(3, first));
    EXPECT_FALSE(r->InsertChild(-1, first));
    EXPECT_FALSE(r->InsertChild(0, nullptr));
    ASSERT_TRUE(r->InsertChild(1, first));   // down one place
    EXPECT_EQ(r, first->GetParent());
    EXPECT_EQ("one", host->GetText());
    // An index equal to the child count is allowed and appends.
    ASSERT_TRUE(r->InsertChild(r->GetChildCount(), doc->NewElement("t")));
    XmlDocument expected;
    ASSERT_TRUE(ParseInto(expected, "<r><s n=\"2\"><h>two</h></s><s n=\"1\"><h>one</h></s><s n=\"3\"/><t/></r>"));
    EXPECT_EQ(SaveToString(expected, dir), SaveToString(*doc, dir));

    // Taken out and dropped while the document lives; taken out and kept past its end.
    delete r->RemoveChild(2);
    XmlNode* kept = r->RemoveChild(0);
    XmlNode* keptHost = kept->GetChild(0);
    delete doc;
    EXPECT_EQ("two", keptHost->GetText());
    EXPECT_EQ("2", kept->GetAttribute("n"));
    XmlDocument other;
    // The node may join another document after its first one is gone. That document owns it from
    // now on, so the test does not delete it.
    other.AddChild(kept);
    EXPECT_EQ(kept, other.GetChild(0));
}

TEST(XmlNode, LookupsFindProcessingInstructionsAndKeyedChildren)
{
    XmlDocument doc;
    // The processing instruction shares its name with the element and comes first. FindChild goes
    // by name alone and returns the first match, whatever its type.
    doc.AddChild(doc.NewProcessingInstruction("Server", "x"));
    XmlNode* server = doc.NewElement("Server");
    doc.AddChild(server);
    server->SetChildText("Name", "news");
    XmlNode* found = nullptr;
    ASSERT_TRUE(doc.FindChild("Server", found));
    EXPECT_EQ(XmlNode::TypeProcessingInstruction, found->GetType());
    // Starts at a value that is neither a valid result here nor -1, to show that a failed lookup
    // resets the output.
    int index = 5;
    EXPECT_FALSE(doc.FindChildIndex("None", index));
    EXPECT_EQ(-1, index);
    // Index 0 has the right name but no Name child with the text "news", so the keyed search
    // passes over it and stops at the element.
    ASSERT_TRUE(doc.FindChildWhere("Server", "Name", "news", index));
    EXPECT_EQ(1, index);
    // Key texts are compared with case. The output pointer still holds the earlier match and must
    // be reset to null on failure.
    EXPECT_FALSE(doc.HasChildWhere("Server", "Name", "News", found));
    EXPECT_EQ(nullptr, found);
}

TEST(XmlDocument, PathBuilding)
{
    // A backslash is added only if the folder does not already end in a separator of either kind;
    // forward slashes stay as given. An empty folder yields the bare file name, without a leading
    // separator.
    struct { const char* folder; const char* full; } cases[] = {
        {"C:\\Data", "C:\\Data\\pellwk.xml"}, {"C:\\Data\\", "C:\\Data\\pellwk.xml"},
        {"C:/Data/", "C:/Data/pellwk.xml"}, {"", "pellwk.xml"}};
    for (auto& c : cases) {
        XmlDocument doc;
        doc.SetFileName("pellwk.xml");
        EXPECT_EQ(c.full, doc.SetFolder(c.folder));
        EXPECT_EQ(c.full, doc.GetFullPath());
    }
    XmlDocument doc;
    doc.SetFolder("C:\\x");
    // A full path is taken as it stands and does not feed back into the folder, which keeps its
    // earlier value.
    EXPECT_EQ("D:\\y.nzb", doc.SetFullPath("D:\\y.nzb"));
    EXPECT_EQ("C:\\x", doc.GetFolder());
}

// ---- writer ----
TEST(XmlWriter, SimpleDocumentMatchesGolden)
{
    pwtest::TempDir dir;
    XmlDocument doc;
    XmlNode* settings = doc.FindOrCreate("Settings", "", "", true);
    settings->SetChildText("A", "1");
    XmlNode* b = settings->FindOrCreate("B", "", "", true);
    b->SetAttribute("k", "v");
    b->SetAttribute("", "skipped");
    EXPECT_EQ(Golden("simple.xml"), SaveToString(doc, dir));
    // No version was set on this document, yet after the save it reports the one that a
    // declaration needs.
    EXPECT_EQ("1.0", doc.GetVersion());
}

TEST(XmlWriter, LayoutMatchesGoldenAndParsesBackToTheSameBytes)
{
    pwtest::TempDir dir;
    XmlDocument doc;
    doc.SetVersion("1.1");
    doc.SetStandalone("no");
    doc.SetEncoding("UTF-8"); // never written: the text is held unconverted
    doc.AddChild(doc.NewComment("top"));
    XmlNode* root = doc.NewElement("Root");
    doc.AddChild(root);
    XmlNode* mixed = root->FindOrCreate("Mixed", "", "", true);
    mixed->SetText("a");
    mixed->SetChildText("b", "x");
    mixed->AddChild(doc.NewElement("c"));
    XmlNode* esc = root->FindOrCreate("Esc", "", "", true);
    // Puts markup characters, the "]]>" sequence, a control byte and the highest byte value into
    // one text; all of them must survive the way out and back in.
    esc->SetText("<&>\"']]>\x01\xFF");
    esc->SetAttribute("q", "<&\">'");
    root->AddChild(doc.NewProcessingInstruction("t", ""));
    root->AddChild(doc.NewProcessingInstruction("pi", "some data"));
    root->FindOrCreate("Empty", "", "", true)->SetAttribute("e", "");
    const std::string golden = Golden("layout.xml");
    EXPECT_EQ(golden, SaveToString(doc, dir));
    // The save leaves the document itself without an encoding, besides leaving it out of the file.
    EXPECT_EQ("", doc.GetEncoding());

    XmlDocument back;
    std::string error;
    ASSERT_TRUE(ParseInto(back, golden, &error)) << error;
    EXPECT_EQ("<&>\"']]>\x01\xFF", back.GetChildText("Root/Esc", ""));
    EXPECT_EQ("<&\">'", back.FindOrCreate("Root/Esc", "", "", false)->GetAttribute("q"));
    // Saving the parsed copy must give the same bytes again. Line breaks and indentation that the
    // writer puts between elements must therefore not come back as text, or each round would grow
    // the file.
    EXPECT_EQ(golden, SaveToString(back, dir));
}

TEST(XmlWriter, EncodingReadIsDroppedOnSave)
{
    pwtest::TempDir dir;
    XmlDocument doc;
    ASSERT_TRUE(ParseInto(doc, "<?xml version='1.0' encoding='ISO-8859-1'?><S/>"));
    EXPECT_EQ("<?xml version=\"1.0\"?>\r\n<S/>\r\n", SaveToString(doc, dir));
}

TEST(XmlWriter, EscapingUtilities)
{
    EXPECT_EQ("&#65535;", Xml::CharRef(0xFFFF));
    EXPECT_EQ("&apos;", Xml::EntityRef('\''));
    EXPECT_EQ("&gt;", Xml::EscapeChar('>'));
    EXPECT_EQ("A", Xml::EscapeChar('A'));
    EXPECT_EQ("&#1;", Xml::EscapeChar(1));
    std::string out;
    // The length is passed explicitly because a plain literal would already end at the NUL. The
    // cut seen in the result is thus made by the escaping, not by the construction of the string.
    XmlEscapeText(out, std::string("a\0b", 3), 0);
    EXPECT_EQ("a", out); // cut at the first NUL
    EXPECT_EQ("x", Xml::Trim(" \r\n\tx\t"));
    // A string of nothing but whitespace comes back untouched, not empty, so testing the result
    // for emptiness does not detect blank text.
    EXPECT_EQ("   ", Xml::Trim("   "));
}

TEST(XmlWriter, SaveFailuresKeepTheOldFile)
{
    pwtest::TempDir dir;
    XmlDocument doc;
    doc.SetChildText("S/A", "new");
    // The folder in this path does not exist, so the save has nowhere to write and must report it.
    doc.SetFullPath(dir / "missing-folder\\x.xml");
    EXPECT_FALSE(doc.Save());

    // A target that cannot be replaced (a folder of that name) stays, and no temporary
    // file is left behind.
    const std::string folder = dir / "isdir.xml";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    doc.SetFullPath(folder);
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    // A writer that fails part-way leaves the old file whole.
    const std::string target = dir / "data.xml";
    ASSERT_TRUE(pwtest::WriteFileBytes(target, "old"));
    // The callback has already put bytes out when it returns false. The target still reads "old"
    // afterwards, so those bytes cannot have gone into it directly.
    EXPECT_FALSE(SafeSave(target, [](FILE* f) { std::fputs("partial", f); return false; }));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(target, bytes));
    EXPECT_EQ("old", bytes);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir / "*.tmp").c_str(), &fd);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);

    // The same target takes a good save after the failed one, and its old content is replaced as a
    // whole.
    doc.SetFullPath(target);
    EXPECT_TRUE(doc.Save());
    ASSERT_TRUE(pwtest::ReadFileBytes(target, bytes));
    EXPECT_EQ("<?xml version=\"1.0\"?>\r\n<S>\r\n    <A>new</A>\r\n</S>\r\n", bytes);
}

// Random trees written and read back come out the same, as far as the format allows
// (whitespace-only texts come back empty, texts stop at a NUL).
TEST(XmlWriter, RoundTripOfGeneratedDocuments)
{
    pwtest::TempDir dir;
    // A fixed seed makes a failing document come back on the next run.
    std::mt19937 rng(7);
    const char names[][8] = {"a", "B", "c.d", "_e", "f-1", "g:h"};
    auto randomText = [&](bool allowEmpty) {
        std::string t;
        size_t n = rng() % 12;
        for (size_t i = 0; i < n; ++i) {
            char c = static_cast<char>(1 + rng() % 255); // no NUL: the writer stops there
            t += c;
        }
        if (!allowEmpty && t.empty()) t = "x";
        return t;
    };
    std::function<void(XmlDocument&, XmlNode*, int)> grow = [&](XmlDocument& doc, XmlNode* parent, int depth) {
        // Gives 0 to 3 children per element and none once depth reaches 5, so the deepest elements
        // lie five levels below Root and the recursion ends.
        int n = depth > 4 ? 0 : static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) {
            XmlNode* e = doc.NewElement(names[rng() % 6]);
            parent->AddChild(e);
            std::string text = randomText(true);
            // Whitespace-only text is read back as empty, so it is emptied before it is stored or
            // the comparison would fail. The search is needed because Trim returns blank strings
            // unchanged.
            if (Xml::Trim(text).find_first_not_of(" \r\n\t") == std::string::npos) text.clear();
            e->SetText(text);
            if (rng() % 2) e->SetAttribute(names[rng() % 6], randomText(true));
            grow(doc, e, depth + 1);
        }
    };
    // A fatal assertion returns only from the current call of this lambda; the callers further up
    // go on, so one difference can be followed by more reports.
    std::function<void(XmlNode*, XmlNode*)> same = [&](XmlNode* a, XmlNode* b) {
        ASSERT_EQ(a->GetName(), b->GetName());
        ASSERT_EQ(a->GetText(), b->GetText());
        ASSERT_EQ(a->Attributes().size(), b->Attributes().size());
        // Since a missing attribute reads as an empty string, the size check above is what catches
        // a lost one with an empty value.
        for (const auto& kv : a->Attributes()) ASSERT_EQ(kv.second, b->GetAttribute(kv.first));
        ASSERT_EQ(a->GetChildCount(), b->GetChildCount());
        for (int i = 0; i < a->GetChildCount(); ++i) same(a->GetChild(i), b->GetChild(i));
    };
    for (int iter = 0; iter < 200; ++iter) {
        XmlDocument doc;
        XmlNode* root = doc.NewElement("Root");
        doc.AddChild(root);
        grow(doc, root, 0);
        std::string bytes = SaveToString(doc, dir);
        XmlDocument back;
        std::string error;
        ASSERT_TRUE(ParseInto(back, bytes, &error)) << error << "\n" << bytes;
        // The declaration is kept as properties of the document and not as a child, so Root is
        // child 0 of the parsed copy.
        same(root, back.GetChild(0));
    }
}

TEST(StringParser, SplitTrimReflow)
{
    std::string before = "b", after = "a";
    // Without the separator both outputs must keep what they held, hence the values set
    // beforehand.
    EXPECT_FALSE(StringParser::SplitAtChar("no colon", ':', before, after));
    EXPECT_EQ("b", before);
    EXPECT_EQ("a", after);
    ASSERT_TRUE(StringParser::SplitAtChar("Subject: x", ':', before, after));
    EXPECT_EQ("Subject", before);
    // Only the separator itself is dropped; the space behind it stays for the caller to trim.
    EXPECT_EQ(" x", after);
    // Line ends are removed with nothing put in their place, so "a" and "b" end up side by side.
    EXPECT_EQ("abc", StringParser::ReflowLines("a\r\nb\n\nc"));
    EXPECT_EQ("x", StringParser::TrimWhitespace("  x\t"));
    EXPECT_EQ("   ", StringParser::TrimWhitespace("   "));
}

} // namespace
