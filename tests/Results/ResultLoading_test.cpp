// Loading a result text: warnings and hints collected with their numbering,
// shown (warnings first) and removed from the document.
#include <gtest/gtest.h>

#include "ExecXMLResult.h"
#include "ResultsFixture.h"

namespace {

// NotesLeft defaults to false, so only the case whose notes sit below the root's top level sets
// it. HINTS are expected gone in every case.
struct TNotesCase {
  const char* Name;
  const char* Text;
  const char* Warnings;
  const char* Hints;
  bool NotesLeft = false;
};

// Every line ends in CRLF, and the "1. " numbering appears only when a list has more than one
// line. Warnings and hints keep separate counters across sub-results, so the TASK case gives
// warnings 1 to 4 beside hints 1 to 2.
const TNotesCase NOTES_CASES[] = {
    {"single line has no number", "<R><WARNINGS><W>a</W></WARNINGS></R>", "a\r\n", ""},
    {"three lines are numbered", "<R><WARNINGS><W>a</W><W>b</W><W>c</W></WARNINGS></R>", "1. a\r\n2. b\r\n3. c\r\n", ""},
    {"text below a line is collected", "<R><HINTS><H>x<b>y</b></H></HINTS></R>", "", "xy\r\n"},
    {"numbering continues over sub-results, one counter each",
     "<TASK><R1><WARNINGS><W>a</W><W>b</W></WARNINGS><HINTS><H>h</H><H>i</H></HINTS></R1>"
     "<R2><WARNINGS><W>c</W><W>d</W></WARNINGS></R2></TASK>",
     "1. a\r\n2. b\r\n3. c\r\n4. d\r\n", "1. h\r\n2. i\r\n"},
    {"TASK root without regard to case", "<task><R><hints><H>h</H></hints></R></task>", "", "h\r\n"},
    {"notes of a single root only at its top", "<R><X><WARNINGS><W>deep</W></WARNINGS></X></R>", "", "", true},
};

class ResultLoading : public ::testing::Test {
protected:
  kstest::IsolatedEnvironment FEnv;
  kstest::TInteractionScope FInteraction;
};

// Passing false as the second argument shows no dialogs, which the final recorder check confirms
// over all cases.
TEST_F(ResultLoading, CollectsNumbersAndRemovesWarningsAndHints) {
  for (const TNotesCase& c : NOTES_CASES) {
    SCOPED_TRACE(c.Name);
    TLoadedResult loaded = LoadResultText(c.Text, false);
    EXPECT_EQ(loaded.Warnings, c.Warnings);
    EXPECT_EQ(loaded.Hints, c.Hints);
    const std::string text = XmlDocumentToString(loaded.Document);
    // "WARNINGS>" matches both the opening and the closing tag, so any hit means the element
    // survived.
    EXPECT_EQ(text.find("WARNINGS>") != std::string::npos, c.NotesLeft) << text;
    EXPECT_EQ(text.find("HINTS>"), std::string::npos) << text;
  }
  EXPECT_TRUE(FInteraction.Recorder().Dialogs.empty());
}

// Hints come before warnings in the input, yet the warning dialog must come first. The root's
// attribute and the DATA element must survive unchanged.
TEST_F(ResultLoading, ShowsWarningThenHintsAndKeepsTheRest) {
  TLoadedResult loaded =
      LoadResultText("<R a=\"1\"><HINTS><H>h</H></HINTS><DATA>d</DATA><WARNINGS><W>w</W></WARNINGS></R>", true);
  kstest::ExpectWarningThenHints(FInteraction.Recorder(), "w\r\n", "h\r\n");
  EXPECT_EQ(XmlDocumentToString(loaded.Document), "<R a=\"1\"><DATA>d</DATA></R>");
}

TEST_F(ResultLoading, EmptyTextGivesAnEmptyDocumentAndShowsNothing) {
  TLoadedResult loaded = LoadResultText("", true);
  // Empty text gives a document without a root and raises nothing, both here and through
  // TExecXMLResult::Load below.
  EXPECT_FALSE(FirstChildElement(loaded.Document));
  EXPECT_TRUE(FInteraction.Recorder().Dialogs.empty());
  TExecXMLResult result;
  result.Load("", true);
  EXPECT_EQ(result.getResultText(), "");
}

TEST_F(ResultLoading, MalformedTextRaisesTheLoaderError) {
  // Unclosed, non-XML, mismatched and declaration-only texts must all raise. rfind(prefix, 0) == 0
  // checks that the message starts with the loader's prefix.
  for (const char* text : {"<R>", "not xml", "<R></X>", "<?xml version=\"1.0\"?>"}) {
    SCOPED_TRACE(text);
    try {
      LoadResultText(text, true);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("Error loading XML", 0), 0u) << e.Message();
    }
  }
  EXPECT_TRUE(FInteraction.Recorder().Dialogs.empty());
}

}  // namespace
