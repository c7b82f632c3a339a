/*
 * Tests how header lines fill a MIMEHeader, how body lines are matched against multipart
 * boundaries, and how parts form a tree. Parse takes one line at a time and changes just the
 * fields that line concerns, so a header's state builds up over calls and a later line can replace
 * an earlier value. AddChild links parts under a parent, and the owner and description lookups
 * climb from a part towards the root. The tests delete only the root, which owns its descendants.
 */
#include "headers/mime/MIMEHeader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Parses the lines in order into a fresh header (each line is copied: Parse may change it).
std::unique_ptr<MIMEHeader> ParseLines(std::initializer_list<const char*> lines)
{
    std::unique_ptr<MIMEHeader> h(new MIMEHeader);
    for (const char* line : lines) {
        // The + 1 copies the terminating NUL as well, since Parse receives nothing but a pointer
        // and no length.
        std::vector<char> copy(line, line + std::char_traits<char>::length(line) + 1);
        h->Parse(copy.data());
    }
    return h;
}

std::string Extension(const MIMEHeader& h)
{
    // The buffer starts with text in it, so the cases that expect an empty extension also prove
    // that GetExtension clears old content.
    CFlexiString<16> ext("junk");
    EXPECT_TRUE(h.GetExtension(ext));
    return ext.GetText();
}

TEST(MIMEHeaderParse, Defaults)
{
    // Neither line describes the content, so type, subtype and encoding keep their initial values:
    // plain text in 7bit.
    auto h = ParseLines({"Subject: hello", "X-Other: y"});
    EXPECT_EQ(h->type, kMimeText);
    EXPECT_EQ(h->subtype, kMimePlain);
    EXPECT_EQ(h->encoding, kMime7Bit);
    EXPECT_EQ(Extension(*h), ".txt");
    EXPECT_STREQ(h->subject.GetText(), "hello");
}

TEST(MIMEHeaderParse, ContentTypes)
{
    // The codes and the texts are checked separately, because the texts keep the spelling of the
    // line even where the codes fall back. An unknown type with a subtype, such as x-bar/baz, is
    // treated as application/octet-stream, but x-bar alone leaves both codes at -1.
    struct Case {
        const char* line;
        // -1 stands for a value that is absent or not recognised. A known type keeps its code even
        // if its subtype is unknown, as in image/x-foo.
        int32_t type, subtype;
        const char* typeText;
        const char* subtypeText;
        // Usually a dot and the subtype as it was spelled, so ZIP gives ".ZIP" and a missing
        // subtype after text gives just ".". plain and rfc822 give ".txt", while octet-stream,
        // multipart/mixed and an unknown type give nothing.
        const char* extension;
    } const cases[] = {
        {"Content-Type: image/jpeg", kMimeImage, kMimeJpeg, "image", "jpeg", ".jpeg"},
        {"Content-Type: image/x-foo", kMimeImage, -1, "image", "x-foo", ".x-foo"},
        {"Content-Type: x-bar/baz", kMimeApplication, kMimeOctetStream, "x-bar", "baz", ""},
        {"Content-Type: text", kMimeText, -1, "text", "", "."},
        {"Content-Type: x-bar", -1, -1, "x-bar", "", ""},
        {"Content-Type: /plain", -1, -1, "", "", ""},
        {"content-type: APPLICATION/ZIP; NAME=\"a b.zip\"", kMimeApplication, -1, "APPLICATION", "ZIP", ".ZIP"},
        {"Content-Type: text/html; charset=utf-8", kMimeText, kMimeHtml, "text", "html", ".html"},
        {"Content-Type: (c) text (c) / (c) plain", kMimeText, kMimePlain, "text", "plain", ".txt"},
        {"Content-Type: message/rfc822", kMimeMessage, kMimeRfc822, "message", "rfc822", ".txt"},
        {"Content-Type: multipart/mixed; boundary=\"=_x\"", kMimeMultipart, kMimeMixed, "multipart", "mixed", ""},
        {"Content-Type: audio/basic", kMimeAudio, kMimeBasic, "audio", "basic", ".basic"},
        {"Content-Type: video/mpeg", kMimeVideo, -1, "video", "mpeg", ".mpeg"},
        {"Content-Type: application/octet-stream", kMimeApplication, kMimeOctetStream, "application",
         "octet-stream", ""},
    };
    for (const Case& c : cases) {
        auto h = ParseLines({c.line});
        EXPECT_EQ(h->type, c.type) << c.line;
        EXPECT_EQ(h->subtype, c.subtype) << c.line;
        EXPECT_STREQ(h->typeText.GetText(), c.typeText) << c.line;
        EXPECT_STREQ(h->subtypeText.GetText(), c.subtypeText) << c.line;
        EXPECT_EQ(Extension(*h), c.extension) << c.line;
    }
    // An empty value leaves the defaults.
    auto h = ParseLines({"Content-Type:"});
    EXPECT_EQ(h->type, kMimeText);
    EXPECT_EQ(h->subtype, kMimePlain);
}

TEST(MIMEHeaderParse, ContentTypeParameters)
{
    // Parameter names match in any letter case, and the quotes are removed while the blank inside
    // them stays.
    auto h = ParseLines({"content-type: APPLICATION/ZIP; NAME=\"a b.zip\""});
    EXPECT_STREQ(h->contentName.GetText(), "a b.zip");

    // A colon before the parameters is read as a semicolon.
    char line[] = "Content-Type: application/octet-stream: name=x.bin";
    MIMEHeader colon;
    // Called directly instead of through ParseLines, because the test needs to see the buffer
    // afterwards.
    colon.Parse(line);
    EXPECT_STREQ(colon.contentName.GetText(), "x.bin");
    // Parse edits the caller's buffer in place, so it must be given writable memory and not a
    // string literal.
    EXPECT_STREQ(line, "Content-Type: application/octet-stream; name=x.bin");

    h = ParseLines({"Content-Type: message/partial; id=\"abc\"; number=2; total=5"});
    EXPECT_EQ(h->type, kMimeMessage);
    EXPECT_EQ(h->subtype, kMimePartial);
    EXPECT_STREQ(h->partialId.GetText(), "abc");
    EXPECT_EQ(h->partNumber, 2);
    EXPECT_EQ(h->partTotal, 5);

    // Numbers skip leading blanks and stop at the first character that is not a digit, so " -3x"
    // gives -3, and a value too large for 32 bits is held at INT32_MAX. The unused charset
    // parameter does not stop the ones after it.
    h = ParseLines({"Content-Type: image/gif; number=\" -3x\"; total=99999999999; charset=x; boundary=b1"});
    EXPECT_EQ(h->partNumber, -3);
    EXPECT_EQ(h->partTotal, INT32_MAX);
    EXPECT_STREQ(h->boundary.GetText(), "b1");

    // A long boundary and name are kept whole.
    std::string longName(200, 'n');
    std::string longLine = "Content-Type: image/gif; name=\"" + longName + "\"; boundary=\"" + std::string(100, 'b') + "\"";
    h = ParseLines({longLine.c_str()});
    EXPECT_EQ(std::string(h->contentName.GetText()), longName);
    EXPECT_EQ(std::string(h->boundary.GetText()), std::string(100, 'b'));

    // Parameters end at the first place that is not ";" and a name.
    h = ParseLines({"Content-Type: image/gif; name=a.gif junk; number=4"});
    EXPECT_STREQ(h->contentName.GetText(), "a.gif");
    // 0 is the initial value, which shows that number=4 was never reached.
    EXPECT_EQ(h->partNumber, 0);
}

TEST(MIMEHeaderParse, TransferEncodings)
{
    // Names match in any letter case, and several can share one code, as uue and x-uuencode do. An
    // unknown name falls back to 7bit but keeps its text, whereas a missing or quoted value gives
    // -1 and an empty text.
    struct Case {
        const char* line;
        int32_t encoding;
        const char* text;
    } const cases[] = {
        {"Content-Transfer-Encoding: base64", kMimeBase64, "base64"},
        {"Content-Transfer-Encoding: BASE64", kMimeBase64, "BASE64"},
        {"Content-Transfer-Encoding: x-weird", kMime7Bit, "x-weird"},
        {"Content-Transfer-Encoding:", -1, ""},
        {"Content-Transfer-Encoding: \"q\"", -1, ""},
        {"Content-Transfer-Encoding: Quoted-Printable", kMimeQuotedPrintable, "Quoted-Printable"},
        {"Content-Transfer-Encoding: 8bit", kMime8Bit, "8bit"},
        {"Content-Transfer-Encoding: binary", kMimeBinary, "binary"},
        {"Content-Transfer-Encoding: x-uuencode", kMimeUU, "x-uuencode"},
        {"Content-Transfer-Encoding: uue", kMimeUU, "uue"},
        {"Content-Transfer-Encoding: x-bommanews-224-40", kMimeBomma, "x-bommanews-224-40"},
    };
    for (const Case& c : cases) {
        auto h = ParseLines({c.line});
        EXPECT_EQ(h->encoding, c.encoding) << c.line;
        EXPECT_STREQ(h->encodingText.GetText(), c.text) << c.line;
    }
}

TEST(MIMEHeaderParse, TextFieldsAndMessageId)
{
    auto h = ParseLines({"Subject:  two blanks", "Content-Description: a\rb", "Date: Tue, 15 Dec 2026 00:19:59 +0100",
                         "Newsgroups: alt.test", "From: A <a@b.c>", "User-Agent: first", "X-Newsposter: second",
                         "Message-Id: <abc.def@host>"});
    // One blank after the colon belongs to the syntax and is dropped; a second one is part of the
    // value.
    EXPECT_STREQ(h->subject.GetText(), " two blanks");
    // A carriage return inside a value is turned into a blank.
    EXPECT_STREQ(h->description.GetText(), "a b");
    EXPECT_STREQ(h->date.GetText(), "Tue, 15 Dec 2026 00:19:59 +0100");
    EXPECT_STREQ(h->newsgroups.GetText(), "alt.test");
    EXPECT_STREQ(h->from.GetText(), "A <a@b.c>");
    // User-Agent and X-Newsposter fill the same field, so the later line wins.
    EXPECT_STREQ(h->posterAgent.GetText(), "second");
    EXPECT_STREQ(h->messageId.GetText(), "abc.def@host");

    // Values that cannot be read leave the previous message-id; an empty one clears it.
    char noClose[] = "Message-ID: <broken";
    h->Parse(noClose);
    EXPECT_STREQ(h->messageId.GetText(), "abc.def@host");
    // Both brackets are present here, but the value has to begin with "<", and the x in front
    // makes it unreadable.
    char noOpen[] = "message-id:  x<y>";
    h->Parse(noOpen);
    EXPECT_STREQ(h->messageId.GetText(), "abc.def@host");
    char empty[] = "Message-Id:";
    h->Parse(empty);
    EXPECT_STREQ(h->messageId.GetText(), "");
    char subjectEmpty[] = "subject:";
    h->Parse(subjectEmpty);
    EXPECT_STREQ(h->subject.GetText(), "");
    h->SetMessageId("set");
    EXPECT_STREQ(h->messageId.GetText(), "set");

    // Unknown fields and lines without a name change nothing.
    auto d = ParseLines({"X-Unknown: image/gif", ": value", "", "   "});
    EXPECT_EQ(d->type, kMimeText);
    EXPECT_STREQ(d->subject.GetText(), "");
}

TEST(MIMEHeaderParse, Disposition)
{
    auto h = ParseLines({"Content-Disposition: attachment; filename=\"my pic.jpg\"; size=3"});
    EXPECT_STREQ(h->dispositionFilename.GetText(), "my pic.jpg");
    // With no disposition word before the semicolon the parameters are not read, so the filename
    // stays empty.
    h = ParseLines({"Content-Disposition: ; filename=x.jpg"});
    EXPECT_STREQ(h->dispositionFilename.GetText(), "");
    h = ParseLines({"Content-Disposition: inline; FileName=y.gif"});
    EXPECT_STREQ(h->dispositionFilename.GetText(), "y.gif");
}

TEST(MIMEHeaderDelimiters, Table)
{
    auto h = ParseLines({"Content-Type: multipart/mixed; boundary=xyz"});
    // A delimiter is "--" plus the boundary in the same letter case, compared as a prefix, so
    // "--xyzmore" counts too. A closing one needs another "--" straight after the boundary, and
    // each closing line is also a delimiter.
    struct Case {
        const char* line;
        bool delimiter, closing;
    } const cases[] = {
        {"--xyz\n", true, false},   {"--xyz--\n", true, true},  {"--xyz  \n", true, false},
        {"--xy\n", false, false},   {"-xyz\n", false, false},   {"--XYZ\n", false, false},
        {"-", false, false},        {"", false, false},         {"--xyzmore\n", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MIMEHeader::IsDelimiter(h.get(), c.line), c.delimiter) << c.line;
        EXPECT_EQ(MIMEHeader::IsClosingDelimiter(h.get(), c.line), c.closing) << c.line;
    }
    MIMEHeader none;
    // A header without a boundary must match nothing; otherwise its empty boundary would make
    // every line that begins with "--" a delimiter.
    EXPECT_FALSE(MIMEHeader::IsDelimiter(&none, "--\n"));
    EXPECT_FALSE(MIMEHeader::IsDelimiter(nullptr, "--xyz"));
}

TEST(MIMEHeaderTree, ChildrenOwnersAndDescriptions)
{
    // Nodes that go into the tree are allocated with new, because deleting the root at the end
    // destroys them. A node on the stack must not be added.
    MIMEHeader* root = new MIMEHeader;
    char rootType[] = "Content-Type: multipart/mixed; boundary=xyz";
    root->Parse(rootType);
    char rootSubject[] = "Subject: holiday pictures";
    root->Parse(rootSubject);
    MIMEHeader* text = new MIMEHeader;
    MIMEHeader* inner = new MIMEHeader;
    char innerType[] = "Content-Type: multipart/alternative; boundary=inner";
    inner->Parse(innerType);
    root->AddChild(text);
    root->AddChild(inner);
    MIMEHeader* leaf = new MIMEHeader;
    char leafDesc[] = "Content-Description: the beach";
    leaf->Parse(leafDesc);
    inner->AddChild(leaf);
    MIMEHeader* leaf2 = new MIMEHeader;
    // The tree is now root with text and inner, and inner with leaf and leaf2.
    inner->AddChild(leaf2);

    EXPECT_EQ(root->firstChild, text);
    EXPECT_EQ(text->next, inner);
    EXPECT_EQ(inner->prev, text);
    EXPECT_EQ(inner->parent, root);
    EXPECT_EQ(leaf2->parent, inner);
    EXPECT_EQ(leaf2->prev, leaf);

    // The search starts near leaf2 and climbs: inner's boundary does not match "--xyz--", so the
    // next parent, root, is the owner. This is how an outer delimiter can end an inner multipart
    // that was never closed.
    EXPECT_EQ(leaf2->FindClosingOwner("--xyz--\n"), root);
    EXPECT_EQ(leaf2->FindDelimiterOwner("--xyz\n"), root);
    EXPECT_EQ(leaf2->FindDelimiterOwner("--inner\n"), inner);
    // The line matches inner's boundary but lacks the final "--", so it closes nothing.
    EXPECT_EQ(leaf2->FindClosingOwner("--inner\n"), nullptr);
    EXPECT_EQ(leaf2->FindDelimiterOwner("--other\n"), nullptr);

    EXPECT_STREQ(leaf->GetDescription(), "the beach");
    // leaf2 has no description of its own and falls back to the subject found higher up, at root.
    // With no text anywhere, as for lone, the result is null.
    EXPECT_STREQ(leaf2->GetDescription(), "holiday pictures");
    MIMEHeader lone;
    EXPECT_EQ(lone.GetDescription(), nullptr);

    // Many siblings are destroyed without deep recursion.
    MIMEHeader* last = leaf2;
    // The siblings are chained by hand, setting next, prev and parent as AddChild would. A
    // destructor that recursed along next would need a stack frame for each of the 200000.
    for (int i = 0; i < 200000; ++i) {
        last->next = new MIMEHeader;
        last->next->prev = last;
        last->next->parent = inner;
        last = last->next;
    }
    delete root;
}

// A hostile multipart can hold a huge number of empty parts: each is appended at the end
// without walking its siblings, and the list stays whole and in order.
TEST(MIMEHeaderTree, ManyChildrenAppendInOrder)
{
    const int count = 200000;
    MIMEHeader* root = new MIMEHeader;
    std::vector<MIMEHeader*> added;
    added.reserve(count + 2);
    for (int i = 0; i < count; ++i) {
        added.push_back(new MIMEHeader);
        root->AddChild(added.back());
    }
    // A sibling linked on by hand after the last one is still passed over by the next append.
    MIMEHeader* byHand = new MIMEHeader;
    // This link bypasses AddChild, so root is not told about its new last child. The next append
    // has to follow next from the last child it knows, or it would cut byHand out of the list.
    added.back()->next = byHand;
    byHand->prev = added.back();
    byHand->parent = root;
    added.push_back(byHand);
    added.push_back(new MIMEHeader);
    root->AddChild(added.back());

    size_t walked = 0;
    bool ordered = true;
    const MIMEHeader* previous = nullptr;
    for (const MIMEHeader* c = root->firstChild; c; c = c->next) {
        // The size test must come first, because it keeps added[walked] in bounds if the list is
        // longer than expected or runs in a circle. One flag collects the result, so a broken list
        // does not report a failure per node.
        if (walked >= added.size() || c != added[walked] || c->prev != previous || c->parent != root)
            ordered = false;
        previous = c;
        ++walked;
    }
    EXPECT_EQ(walked, added.size());
    EXPECT_TRUE(ordered);
    delete root;
}

// The decoder joins folded lines up to a megabyte: comments nested that deep in an
// article's header are skipped without running out of stack.
TEST(MIMEHeaderParse, DeeplyNestedComments)
{
    const size_t depth = 400000;
    // The type follows the comment, so it can only be read if all 400000 levels were matched and
    // skipped. A parser that called itself for each level would exhaust the stack.
    std::string line = "Content-Type: " + std::string(depth, '(') + std::string(depth, ')') + " image/gif; name=\"a.gif\"";
    std::vector<char> copy(line.begin(), line.end());
    // The range from begin to end leaves out the string's terminator, so it is added by hand.
    copy.push_back(0);
    MIMEHeader h;
    h.Parse(copy.data());
    EXPECT_EQ(h.type, kMimeImage);
    EXPECT_STREQ(h.contentName.GetText(), "a.gif");
}

} // namespace
