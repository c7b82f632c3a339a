// The XML reader: its accepted grammar, its error numbers, texts and positions, the depth
// cap, and robustness on mangled input (NZB files come from anywhere).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "foundation/xml/Xml.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlParser.h"
#include "support/TestSupport.h"

namespace {

// Holds one parse's outcome by value, so it can be examined after the parser that produced it is
// gone.
struct ParseResult {
    bool ok;
    int error;
    std::string text;
    int line;
    int column;
};

// Uses a fresh parser for each call and reads error and position even after a success. The
// start-of-line pointer is dropped, so callers only see the line and column numbers. Input ends at
// the first NUL byte.
ParseResult ParseText(XmlDocument& doc, const std::string& text, uint32_t options = 0)
{
    XmlParser parser;
    parser.SetOptions(options);
    ParseResult r;
    r.ok = parser.Parse(&doc, text.c_str());
    r.error = parser.GetErrorNumber();
    r.text = parser.GetErrorText();
    const char* lineStart = nullptr;
    parser.GetErrorPosition(r.line, r.column, lineStart);
    return r;
}

// Comments and processing instructions may stand before the first element, so child 0 is not
// always the root. Returns null if there is no element, for example after a parse that failed
// early.
XmlNode* Root(XmlDocument& doc)
{
    for (int i = 0; i < doc.GetChildCount(); ++i)
        if (doc.GetChild(i)->GetType() == XmlNode::TypeElement) return doc.GetChild(i);
    return nullptr;
}

// ---- failures: number, text, and where the parser stood ----
struct ErrorCase {
    // Becomes part of the test's name, so it may hold only characters that GoogleTest accepts
    // there and must be unique within the table.
    const char* name;
    const char* input;
    int error;
    const char* text; // exact error text
    int line;         // 0: not checked
    int column;
};

class XmlParserErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(XmlParserErrors, ReportsNumberTextAndPosition)
{
    const ErrorCase& c = GetParam();
    XmlDocument doc;
    ParseResult r = ParseText(doc, c.input);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(c.error, r.error);
    EXPECT_EQ(std::string(c.text), r.text);
    if (c.line) {
        EXPECT_EQ(c.line, r.line);
        EXPECT_EQ(c.column, r.column);
    }
}

// Positions name the spot where the parser gave up, not the start of the construct. In
// DeclNotClosed the declaration is fine up to column 20 and the ">" at 21 stands where "?>" was
// due. In SlashSpaceBracket it is the slash at column 9, as "/" and ">" must be adjacent. In
// PositionAfterLf nothing could be consumed, so the position stays at 1, 1 although the text has a
// second line. Rows that share a number, such as the 42s, are told apart by their text.
const ErrorCase kErrors[] = {
    {"ByteOrderMark", "\xEF\xBB\xBF<a/>", 1, "Document must have at least one element.", 1, 1},
    {"Empty", "", 1, "Document must have at least one element.", 1, 1},
    {"OnlyWhitespaceAndComments", " \r\n<!-- x -->\r\n", 1, "Document must have at least one element.", 0, 0},
    {"StylesheetFirstIsDeclaration", "<?xml-stylesheet href=\"a\"?><a/>", 24,
     "\"version\" not found in XML Declaration.", 1, 6},
    {"VersionWithoutEquals", "<?xml version \"1.0\"?><a/>", 24, "= not found after \"version\".", 0, 0},
    {"VersionBadChar", "<?xml version=\"1 0\"?><a/>", 26, "Invalid text found in VersionNum.", 0, 0},
    {"VersionUnclosed", "<?xml version=\"1.0", 26, "Invalid text found in VersionNum.", 0, 0},
    {"DeclNotClosed", "<?xml version=\"1.0\" ><a/>", 23, "XMLDecl must close with \"?>\"", 1, 21},
    {"EncodingNoEquals", "<?xml version='1.0' encoding 'x'?><a/>", 80,
     "Encoding Declaration must contain an equals sign.", 0, 0},
    {"EncodingBadChar", "<?xml version='1.0' encoding='utf 8'?><a/>", 81,
     "Illegal character found in encoding name.", 0, 0},
    {"StandaloneNoEquals", "<?xml version='1.0' standalone 'no'?><a/>", 32, "SDDecl must contain an equals sign.", 0,
     0},
    {"StandaloneMaybe", "<?xml version='1.0' standalone='maybe'?><a/>", 32,
     "SDDecl must be 'yes', 'no', \"yes\" or \"no\".", 0, 0},
    {"StandaloneMixedQuotes", "<?xml version='1.0' standalone='no\"?><a/>", 32,
     "SDDecl must be 'yes', 'no', \"yes\" or \"no\".", 0, 0},
    {"DeclarationLater", "<!-- c --><?xml version='1.0'?><a/>", 16, "Processing instruction target name is required.",
     0, 0},
    {"PIWithoutTarget", "<a><? x?></a>", 16, "Processing instruction target name is required.", 0, 0},
    {"PIUnclosed", "<a><?t data", 16, "Illegal character found in processing instruction.", 0, 0},
    {"PIControlByte", "<a><?t \x01?></a>", 16, "Illegal character found in processing instruction.", 0, 0},
    {"CommentDoubleDash", "<a><!-- a -- b --></a>", 15, "Illegal character found in comment", 1, 11},
    {"CommentUnclosed", "<a><!-- a", 15, "Illegal character found in comment", 0, 0},
    {"CommentControlByte", "<!-- \x02 --><a/>", 15, "Illegal character found in comment", 0, 0},
    {"DoctypeBracketOpen", "<!DOCTYPE a [ <!ELEMENT a ANY>", 28, "Square bracket in DOCTYPE not closed with \"]\"", 0,
     0},
    {"DoctypeUnclosed", "<!doctype a SYSTEM \"x\"", 28, "DOCTYPE not closed with \">\"", 0, 0},
    {"NoEndTag", "<a>text", 39, "Non-empty element must have an End Tag.", 0, 0},
    {"CData", "<a><![CDATA[x]]></a>", 39, "Non-empty element must have an End Tag.", 1, 4},
    {"HighByteName", "<\xC3\xA9/>", 40, "Start tag must have a valid name.", 1, 2},
    {"HighByteLaterInName", "<a\xC3\xA9/>", 5, "Illegal character found in attribute name.", 1, 3},
    {"ChildWithoutName", "<a>< b/></a>", 40, "Start tag must have a valid name.", 0, 0},
    {"AttributeWithoutEquals", "<a b \"c\"/>", 41, "Attribute must contain equals sign.", 0, 0},
    {"AttributeUnquoted", "<a b=c/>", 10, "Attribute value must start with \" or '.", 0, 0},
    {"AttributeControlByte", "<a b=\"\x01\"/>", 10, "Illegal character found in attribute value.", 0, 0},
    {"AttributeUnclosed", "<a b=\"c", 10, "Illegal character found in attribute value.", 0, 0},
    {"SlashSpaceBracket", "<a b=\"c\"/ >", 5, "Illegal character found in attribute name.", 1, 9},
    {"SpaceAfterEndTagSlash", "<a x='1'>t</ a>", 42, "End Tag mismatch. Was expecting \"a\"", 1, 13},
    {"EndTagWithoutName", "<Settings></>", 42, "End Tag mismatch. Was expecting \"Settings\"", 1, 13},
    {"EndTagWithoutNameAfterChild", "<a><b x='1'/></>", 42, "End Tag mismatch. Was expecting \"a\"", 1, 16},
    {"EndTagMismatch", "<a>t</b>", 42, "End Tag mismatch. Was expecting \"a\"", 0, 0},
    {"EndTagCase", "<Settings></settings>", 42, "End Tag mismatch. Was expecting \"Settings\"", 0, 0},
    {"EndTagNotClosed", "<a>t</a x>", 42, "End Tag must close with \">\".", 0, 0},
    {"EntityUpperCase", "<a>&AMP;</a>", 68, "AMP is not a known entity name.", 0, 0},
    {"EntityLonger", "<a>&ampx;</a>", 68, "ampx is not a known entity name.", 0, 0},
    {"EntityNoSemicolon", "<a>&lt b</a>", 68, "Entity reference must end with a semicolon.", 0, 0},
    {"EntityInAttribute", "<a v=\"&quotx;\"/>", 68, "quotx is not a known entity name.", 0, 0},
    {"CharRefBadDecimal", "<a>&#6x;</a>", 66, "Illegal character in CharRef decimal value.", 0, 0},
    {"CharRefUpperX", "<a>&#X41;</a>", 66, "Illegal character in CharRef decimal value.", 0, 0},
    {"CharRefBadHex", "<a>&#x4g;</a>", 66, "Illegal character in CharRef hex value.", 0, 0},
    {"CharRefUnclosed", "<a>&#65", 66, "Illegal character in CharRef decimal value.", 0, 0},
    {"PositionAfterLf", "a\nbc", 1, "Document must have at least one element.", 1, 1},
};

// The generator turns each row's name into the test's suffix, so a failure shows the case by name
// instead of by its index.
INSTANTIATE_TEST_SUITE_P(Table, XmlParserErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// ---- accepted input and what it builds ----
struct TextCase {
    const char* name;
    const char* input;
    uint32_t options;
    const char* rootText;
};

class XmlParserTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(XmlParserTexts, RootTextIs)
{
    const TextCase& c = GetParam();
    XmlDocument doc;
    ParseResult r = ParseText(doc, c.input, c.options);
    // Stops here on a failed parse, with the parser's own message, since the checks below would
    // otherwise use a root that may be missing.
    ASSERT_TRUE(r.ok) << r.error << " " << r.text;
    ASSERT_NE(nullptr, Root(doc));
    EXPECT_EQ(std::string(c.rootText), Root(doc)->GetText());
}

// Character references are reduced to one byte: 321 is 256 + 65, so its low 8 bits give 65, "A",
// and 65534 (0xFFFE) gives 0xFE. An ampersand that begins no reference stays in the text as it is.
// Text on both sides of a child element is joined, "a" and "b" to "ab". Whitespace around other
// text is kept unless trimming is asked for, while text of whitespace alone becomes empty. In
// DoctypeSkipped the ">" inside the brackets must not end the DOCTYPE.
const TextCase kTexts[] = {
    {"AmpersandAlone", "<a>AT&T</a>", 0, "AT&T"},
    {"AmpEntity", "<a>&amp;&lt;&gt;&apos;&quot;</a>", 0, "&<>'\""},
    {"AmpersandBeforeOtherWord", "<a>&am &a</a>", 0, "&am &a"},
    {"DecimalRef", "<a>&#65;</a>", 0, "A"},
    {"HexRef", "<a>&#x41;</a>", 0, "A"},
    {"RefLow8Bits", "<a>&#321;</a>", 0, "A"},
    {"RefFE", "<a>&#65534;</a>", 0, "\xFE"},
    {"RefFF", "<a>&#65535;</a>", 0, "\xFF"},
    {"RefSaturates", "<a>&#99999999999;</a>", 0, "\xFF"},
    {"OnlyWhitespace", "<a> \r\n\t </a>", 0, ""},
    {"MixedContent", "<a>a<b/>b</a>", 0, "ab"},
    {"TrimmedMessageId", "<a>\n  part1@host\n</a>", XmlParser::OptionTrimText, "part1@host"},
    {"UntrimmedMessageId", "<a>\n  part1@host\n</a>", 0, "\n  part1@host\n"},
    {"GreaterThanAndControlInText", "<a>]]>\x01</a>", 0, "]]>\x01"},
    {"HighBytesInText", "<a>\xC3\xA9\xFD</a>", 0, "\xC3\xA9\xFD"},
    {"EndTagSpaceBeforeBracket", "<a>x</a  >", 0, "x"},
    {"TextAfterRootIgnored", "<a>x</a><b>never</b> junk &", 0, "x"},
    {"DoctypeSkipped", "<!DOCTYPE nzb PUBLIC \"-//x//EN\" \"http://x/nzb.dtd\" [ <!ENTITY y \">\"> ]><a>x</a>", 0, "x"},
    {"WhitespaceBeforeDecl", "\r\n  <?xml version=\"1.0\"?><a>x</a>", 0, "x"},
    {"DeclWithoutSpaces", "<?xmlversion='1.0'encoding='UTF-8'standalone='yes'?><a>x</a>", 0, "x"},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlParserTexts, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(XmlParser, CharRefWithoutDigitsIsNulByte)
{
    XmlDocument doc;
    // A reference without digits is accepted and counts as value 0, which lands in the text as a
    // real NUL byte. The expected string needs its length of 3, or it would end after "x".
    ASSERT_TRUE(ParseText(doc, "<a>x&#;y</a>").ok);
    EXPECT_EQ(std::string("x\0y", 3), Root(doc)->GetText());
}

TEST(XmlParser, DeclarationValuesAllForms)
{
    // Covers both quote characters and spaces around the equals sign. Entry i of this array
    // belongs to entry i of the next, so the two must be changed together.
    const char* forms[] = {"standalone=\"no\"", "standalone='no'", "standalone = \"yes\"", "standalone='yes'"};
    const char* expect[] = {"no", "no", "yes", "yes"};
    for (int i = 0; i < 4; ++i) {
        XmlDocument doc;
        std::string text = std::string("<?xml version=\"1.1\" encoding=\"ISO-8859-1\" ") + forms[i] + "?><a/>";
        ASSERT_TRUE(ParseText(doc, text).ok) << forms[i];
        EXPECT_EQ(expect[i], doc.GetStandalone());
        EXPECT_EQ("1.1", doc.GetVersion());
        EXPECT_EQ("ISO-8859-1", doc.GetEncoding());
    }
}

TEST(XmlParser, AttributesAndStructure)
{
    XmlDocument doc;
    // Packs several allowances into one input: no space between two attributes, a repeated
    // attribute, an empty value, references within a value, and comments and processing
    // instructions both around and inside the root.
    ParseResult r = ParseText(doc, "<?xml version='1.0'?>\r\n<!-- top -->\r\n<?app go?>\r\n"
                             "<nzb a='1'b=\"2\" a=\"3\" e='' lt='&lt;&#x3e;'>\r\n"
                             "  <file><!--in--><?pi?><segment number=\"1\">id@x</segment></file>\r\n"
                             "</nzb>\r\n<!-- tail -->");
    ASSERT_TRUE(r.ok) << r.error << r.text;
    // The four are the comment, the processing instruction, nzb and the closing comment. Neither
    // the declaration nor the line breaks between them become nodes.
    ASSERT_EQ(4, doc.GetChildCount());
    EXPECT_EQ(XmlNode::TypeComment, doc.GetChild(0)->GetType());
    // A comment's value keeps the blanks next to its markers, whereas the space between a
    // processing instruction's name and its data belongs to neither.
    EXPECT_EQ(" top ", doc.GetChild(0)->GetValue());
    EXPECT_EQ(XmlNode::TypeProcessingInstruction, doc.GetChild(1)->GetType());
    EXPECT_EQ("app", doc.GetChild(1)->GetName());
    EXPECT_EQ("go", doc.GetChild(1)->GetValue());
    XmlNode* nzb = doc.GetChild(2);
    EXPECT_EQ("3", nzb->GetAttribute("a")); // a repeated attribute keeps its last value
    EXPECT_EQ("2", nzb->GetAttribute("b"));
    EXPECT_EQ("", nzb->GetAttribute("e"));
    EXPECT_EQ("<>", nzb->GetAttribute("lt"));
    EXPECT_EQ(" tail ", doc.GetChild(3)->GetValue());
    XmlNode* file = nzb->GetChild(0);
    // The comment, the processing instruction and the segment, in the order of the text; the
    // segment is therefore child 2.
    ASSERT_EQ(3, file->GetChildCount());
    EXPECT_EQ(file, file->GetChild(2)->GetParent());
    EXPECT_EQ(nzb, file->GetParent());
    EXPECT_EQ(&doc, nzb->GetParent());
    EXPECT_EQ("pi", file->GetChild(1)->GetName());
    EXPECT_EQ("", file->GetChild(1)->GetValue());
    EXPECT_EQ("id@x", file->GetChild(2)->GetText());
}

TEST(XmlParser, EmptyCommentAccepted)
{
    XmlDocument doc;
    ASSERT_TRUE(ParseText(doc, "<!----><a/>").ok);
    // The comment comes before the element and is child 0, with an empty value.
    EXPECT_EQ("", doc.GetChild(0)->GetValue());
}

TEST(XmlParser, PositionCountsCrAsColumn)
{
    // "<a>\r\n\r\n<b>" with an error right after: CR is the last column of its line.
    XmlDocument doc;
    ParseResult r = ParseText(doc, "<a>x\r\n</b>");
    EXPECT_EQ(42, r.error);
    EXPECT_EQ(2, r.line);
    EXPECT_EQ(4, r.column);
    XmlDocument doc2;
    r = ParseText(doc2, "<a>\r&x;</a>");
    EXPECT_EQ(1, r.line);
}

TEST(XmlParser, NullArgumentsAndFreshParser)
{
    XmlParser parser;
    XmlDocument doc;
    EXPECT_FALSE(parser.Parse(nullptr, "<a/>"));
    EXPECT_FALSE(parser.Parse(&doc, nullptr));
    // Filled with values that the call must overwrite. A null argument starts no parse, so the
    // parser still answers like a new one: zeros and a null pointer instead of a position.
    int line = 9, column = 9;
    const char* start = "x";
    parser.GetErrorPosition(line, column, start);
    EXPECT_EQ(0, line);
    EXPECT_EQ(0, column);
    EXPECT_EQ(nullptr, start);
}

// A parser object used again reports each parse's own outcome: nothing left over from
// the last failure, and no error at all after a success.
TEST(XmlParser, ErrorsBelongToTheirParse)
{
    XmlParser parser;
    XmlDocument bad;
    // Leaves an error in the parser: the outer element has no end tag, which is number 39.
    EXPECT_FALSE(parser.Parse(&bad, "<a><b/>"));
    EXPECT_EQ(39, parser.GetErrorNumber());
    XmlDocument good;
    // The same parser object gets a good text next. Number and message must both be cleared, or a
    // caller looking at them after a success would see the old failure.
    ASSERT_TRUE(parser.Parse(&good, "<a x='1'><b y='2'/></a>"));
    EXPECT_EQ(0, parser.GetErrorNumber());
    EXPECT_EQ("", parser.GetErrorText());
}

// One element with 200,000 attributes (2.6 MB, names in falling order, the worst order
// for a sorted insert) is read in one pass; repeated names keep their last value.
TEST(XmlParser, ManyAttributesOnOneElement)
{
    const int count = 200000;
    std::string text = "<a";
    char piece[32];
    // Counts down so that each new name sorts before all the earlier ones. A sorted container that
    // shifted its entries on each insert would need time that grows with the square of the count.
    for (int i = count - 1; i >= 0; --i) {
        // Zero padding to six digits makes name order equal to number order. The longest piece, "
        // n199999='199999'", has 17 characters and fits the buffer with its terminator.
        std::snprintf(piece, sizeof piece, " n%06d='%d'", i, i);
        text += piece;
    }
    // A name that already exists, so the attribute count must stay at 200000 while the value
    // changes from "7" to "last".
    text += " n000007='last'/>";
    XmlDocument doc;
    ParseResult r = ParseText(doc, text);
    ASSERT_TRUE(r.ok) << r.error << r.text;
    XmlNode* a = Root(doc);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(static_cast<size_t>(count), a->Attributes().size());
    EXPECT_EQ("last", a->GetAttribute("n000007"));
    EXPECT_EQ("199999", a->GetAttribute("n199999"));
    // Iteration begins with the smallest name although it was read as the last new one.
    EXPECT_EQ("n000000", (*a->Attributes().begin()).first);
}

TEST(XmlParser, NodesBuiltBeforeFailureStay)
{
    XmlDocument doc;
    EXPECT_FALSE(ParseText(doc, "<a><b>x</b><c>").ok);
    ASSERT_NE(nullptr, Root(doc));
    // Both b and c are counted, although c never got its end tag: an element is attached to its
    // parent before its content is complete. After a failure the document holds a partial tree, so
    // callers have to go by the parse result.
    EXPECT_EQ(2, Root(doc)->GetChildCount());
}

TEST(XmlParser, DepthCap)
{
    std::string ok, tooDeep;
    // Exactly MaxDepth levels must still be accepted, which fixes the limit from below; the second
    // half of the test fixes it from above.
    for (int i = 0; i < XmlParser::MaxDepth; ++i) ok += "<d>";
    for (int i = 0; i < XmlParser::MaxDepth; ++i) ok += "</d>";
    XmlDocument doc;
    EXPECT_TRUE(ParseText(doc, ok).ok);

    // A hostile file: a million opening tags must end in an error, not a stack overflow.
    for (int i = 0; i < 1000000; ++i) tooDeep += "<d>";
    XmlDocument doc2;
    ParseResult r = ParseText(doc2, tooDeep);
    EXPECT_FALSE(r.ok);
    // The depth error shares its number with the missing end tag, so the message has to be checked
    // as well to tell the two apart.
    EXPECT_EQ(39, r.error);
    EXPECT_NE(std::string::npos, r.text.find("nested"));
    EXPECT_EQ(1, r.line);
    // Each "<d>" takes 3 columns and the parser stops at the first tag beyond the cap. With a cap
    // of 2, for instance, that would be the third tag, at column 7.
    EXPECT_EQ(XmlParser::MaxDepth * 3 + 1, r.column);
}

// Mutations of a valid NZB-like document and random bytes: the parser must stop cleanly
// with either success or a recorded error, and its position must lie inside the text.
TEST(XmlParser, SurvivesMutatedAndRandomInput)
{
    // Contains a declaration, DOCTYPE, entity and character references, attributes, comment and
    // processing instruction, so that random edits reach the parser's code for each of them.
    const std::string seed =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n"
        "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://x/nzb-1.1.dtd\">\r\n"
        "<nzb xmlns=\"http://x/2003/nzb\">\r\n"
        " <head><meta type=\"title\">A &amp; B &#65;&#x42;</meta></head>\r\n"
        " <file poster=\"p &lt;p@x&gt;\" date=\"1\" subject=\"s [1/2] &quot;f.rar&quot;\">\r\n"
        "  <groups><group>alt.binaries.x</group></groups>\r\n"
        "  <segments><segment bytes=\"10\" number=\"1\">a@b</segment><!-- c --><?pi d?></segments>\r\n"
        " </file>\r\n</nzb>\r\n";
    // Mostly characters with a meaning in markup, plus a few plain letters, a control byte and
    // high bytes. Random picks thus often form half-valid constructs, which get further into the
    // parser than evenly spread bytes would.
    const char alphabet[] = "<>/?!-&#;x=\"' \r\nabc[]\x01\xFF\xFE\x80";
    // The fixed seed makes the sequence repeatable, so a failing input can be produced again.
    std::mt19937 rng(12345);
    for (int iter = 0; iter < 20000; ++iter) {
        std::string text = seed;
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // Earlier edits can leave the text empty, and a remainder by 0 is undefined; position
            // 0 is used instead.
            size_t at = text.empty() ? 0 : rng() % text.size();
            switch (rng() % 5) {
            // Any byte value may result, NUL included, which ends the text early for the parser.
            case 0: if (!text.empty()) text[at] = static_cast<char>(rng()); break;
            // One less than the array size keeps the literal's terminating NUL out of the choice.
            case 1: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            case 2: if (!text.empty()) text.erase(at, 1 + rng() % 16); break;
            case 3: text = text.substr(0, at); break;
            // Adding 1 avoids a remainder by 0 for empty text and permits a start right at the
            // end, where substr returns an empty string. Copying a piece of the text to another
            // place gives repeated or wrongly nested tags.
            case 4: { size_t from = rng() % (text.size() + 1); text.insert(at, text.substr(from, rng() % 64)); } break;
            }
        }
        // The edits made above are thrown away on these rounds. As 3, 7, 11 and so on are odd, the
        // noise is always parsed with option value 1.
        if (iter % 4 == 3) { // now and then pure noise from the markup alphabet
            text.clear();
            size_t n = rng() % 200;
            for (size_t i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        }
        XmlDocument doc;
        XmlParser parser;
        // Alternates between option values 0 and 1 from one round to the next.
        parser.SetOptions(iter & 1);
        bool ok = parser.Parse(&doc, text.c_str());
        if (!ok) {
            // A failure must carry both a number and a message; a bare false would leave the
            // caller with nothing to report.
            EXPECT_NE(0, parser.GetErrorNumber()) << text;
            EXPECT_FALSE(parser.GetErrorText().empty());
        }
        int line = 0, column = 0;
        const char* lineStart = nullptr;
        parser.GetErrorPosition(line, column, lineStart);
        ASSERT_GE(lineStart, text.c_str());
        // Measured with strlen, not size(), because the parser sees the text only up to the first
        // NUL. The end itself is allowed, for a line that starts right at the end of the text.
        ASSERT_LE(lineStart, text.c_str() + std::strlen(text.c_str()));
        ASSERT_GE(line, 1);
    }
}

TEST(XmlFile, LoadsWholeFileAndTellsMissingFromUnreadable)
{
    pwtest::TempDir dir;
    // One object serves all the loads below, so each check also shows that nothing is left over
    // from the load before.
    XmlFile file;
    EXPECT_FALSE(file.Load(""));
    EXPECT_FALSE(file.Load(dir / "none.xml"));
    EXPECT_TRUE(file.IsMissing());
    // A failed load leaves no buffer, so the return value has to be checked before the content is
    // used.
    EXPECT_EQ(nullptr, file.GetBuffer());
    // A missing folder on the way counts as a missing file too.
    EXPECT_FALSE(file.Load(dir / "nofolder\\none.xml"));
    EXPECT_TRUE(file.IsMissing());

    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "empty.xml", ""));
    ASSERT_TRUE(file.Load(dir / "empty.xml"));
    EXPECT_EQ(0u, file.GetSize());
    // An empty file is a success with a valid empty string, which sets it apart from the null
    // buffer of a failed load.
    EXPECT_STREQ("", file.GetBuffer());

    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "a.xml", std::string("<a>\0</a>", 8)));
    ASSERT_TRUE(file.Load(dir / "a.xml"));
    // The NUL in the middle is counted: 3 bytes, the NUL and 4 more make 8. The size comes from
    // the file and not from a string length.
    EXPECT_EQ(8u, file.GetSize());
    // One NUL follows the content at index GetSize(), so the buffer can be handed to a parser that
    // expects a C string.
    EXPECT_EQ(0, file.GetBuffer()[8]);

    // The folder itself cannot be read as a file: it exists, so it is not "missing".
    EXPECT_FALSE(file.Load(dir.Path()));
    EXPECT_FALSE(file.IsMissing());
}

} // namespace
