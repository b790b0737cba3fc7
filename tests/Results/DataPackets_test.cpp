// Data packets sent inline: temporary files, their keys and job numbers, what
// survives the result object, and the failures that must leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "DataPacketFile.h"
#include "ExecXMLResult.h"
#include "HttpSettings.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "KsBase64.h"
#include "ResultsFixture.h"
#include "TempDir.h"
#include "Utils.h"

namespace {

namespace fs = std::filesystem;

std::string InlineFile(const std::string& AIdent, const std::string& ABytes,
                       const std::string& AType = "in_cdata") {
  return "<file data_packet_ident=\"" + AIdent + "\" transfer_type=\"" + AType + "\"><![CDATA[" +
         Base64Encode(ABytes) + "]]></file>";
}

// Wraps file elements in the container the loader takes packets from; the result element around
// each container decides its job number, so the first container is job 0 and the next is job 1.
std::string Packets(const std::string& AFiles) { return "<files_for_transfer>" + AFiles + "</files_for_transfer>"; }

// A result whose one packet the server sends in parts ("by_file_transfer_id").
void DeliverPacketSentInParts() {
  // A null error means the text is loaded and its part-sent packet fetched; the callback does
  // nothing because these tests only check the requests made, the exception thrown and the files
  // left.
  std::unique_ptr<Exception> none;
  DeliverResult("<R>" +
                    Packets("<file data_packet_ident=\"a\" transfer_type=\"by_file_transfer_id\" "
                            "file_transfer_id=\"t1\"/>") +
                    "</R>",
                none, false, [](IExecXMLResult&, std::unique_ptr<Exception>&) {});
}

class DataPackets : public ::testing::Test {
protected:
  // Lists what remains in the packet folder, so tests can check that a failed or finished delivery
  // removed every file it created.
  std::vector<std::string> TempFiles() const { return kstest::FilesIn(TExecXMLResult::PacketFolder()); }

  kstest::IsolatedEnvironment FEnv;
  kstest::TInteractionScope FInteraction;
};

TEST_F(DataPackets, InlinePacketsAreFilesNamedByJobAndIdentifier) {
  TExecXMLResult result;
  // R1 and R2 become jobs 0 and 1; "Report" and "report" differ only in case but sit in different
  // jobs, so both are kept, and the unrelated <other/> goes away with its container.
  result.Load("<TASK><R1>" + Packets(InlineFile("Report", "first") + "<other/>") + "</R1>" + "<R2>" +
                  Packets(InlineFile("report", "second") + InlineFile("xls_data", std::string("\0\1\2", 3))) +
                  "<KEEP/></R2></TASK>",
              false);
  // Without a job number the lookup uses job 0, and identifiers match regardless of case, so
  // "report" finds "Report".
  EXPECT_EQ(kstest::ReadFile(result.getFileName("report")), "first");
  EXPECT_EQ(kstest::ReadFile(result.getFileName("REPORT", 1)), "second");
  EXPECT_EQ(kstest::ReadFile(result.getFileName("xls_data", 1)), std::string("\0\1\2", 3));
  // Each files_for_transfer container is cut out of the result text whole, leaving R1 empty, while
  // elements outside it such as KEEP stay.
  EXPECT_EQ(result.getResultText(), "<TASK><R1/><R2><KEEP/></R2></TASK>");
  // Packet files go into the temp subfolder of the root folder, with names starting "dpt_1", the
  // same form CreateUniqueFile is checked for below.
  EXPECT_EQ(fs::path(result.getFileName("report")).parent_path(), fs::path(GetRootFolder() + "temp"));
  EXPECT_EQ(fs::path(result.getFileName("report")).filename().string().rfind("dpt_1", 0), 0u);
  // xls_data exists only in job 1, so asking for it in job 0 must fail; the message shows the key
  // built as job#_<job>_dataPacketId_<identifier>.
  try {
    result.getFileName("xls_data");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Отсутствует пакет данных с идентификатором \"job#_0_dataPacketId_xls_data\".");
  }
  // saveFile throws for an unknown identifier, as getFileName does.
  EXPECT_THROW(result.saveFile("missing", 1), Exception);
}

TEST_F(DataPackets, SameIdentifierInAnyCaseFindsTheFirstRegistered) {
  TExecXMLResult result;
  // Two packets in one job that differ only in case do not replace each other; the lookup returns
  // the first one registered.
  result.Load("<R>" + Packets(InlineFile("Doc", "one") + InlineFile("DOC", "two")) + "</R>", false);
  EXPECT_EQ(kstest::ReadFile(result.getFileName("doc")), "one");
}

TEST_F(DataPackets, GetFilesFiltersByJobAndIdentifierPart) {
  TExecXMLResult result;
  result.Load("<TASK><R>" + Packets(InlineFile("Sheet_A", "a") + InlineFile("pic", "p") + InlineFile("sheet_b", "b")) +
                  "</R><R>" + Packets(InlineFile("sheet_c", "c")) + "</R></TASK>",
              false);
  // Filled with a stale entry to show that getFiles clears the vector before filling it.
  std::vector<std::string> idents = {"stale"};
  // The identifier part matches regardless of case and only within job 0, so sheet_c in job 1 is
  // left out; identifiers come back in their stored case and in document order, parallel to the
  // file names.
  std::vector<std::string> names = result.getFiles("SHEET", 0, idents);
  EXPECT_EQ(idents, (std::vector<std::string>{"Sheet_A", "sheet_b"}));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(kstest::ReadFile(names[1]), "b");
  // An empty part matches nothing rather than everything, and the identifier list is still
  // cleared.
  EXPECT_TRUE(result.getFiles("", 0, idents).empty());
  EXPECT_TRUE(idents.empty());
  EXPECT_EQ(result.getFiles("sheet", 1, idents).size(), 1u);
}

TEST_F(DataPackets, UnsavedFilesGoWithTheResultSavedOnesStay) {
  std::string saved, dropped;
  {
    // The block bounds the result's lifetime: its destructor deletes packet files that were not
    // passed to saveFile, while saved ones remain and are removed by hand at the end.
    TExecXMLResult result;
    result.Load("<R>" + Packets(InlineFile("keep", "k") + InlineFile("drop", "d")) + "</R>", false);
    result.saveFile("keep");
    saved = result.getFileName("keep");
    dropped = result.getFileName("drop");
    EXPECT_TRUE(fs::exists(dropped));
  }
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(fs::exists(dropped));
  fs::remove(saved);
}

TEST_F(DataPackets, BadPacketsFailTheLoadAndLeaveNoFile) {
  struct TBadCase {
    const char* Name;
    std::string File;
    std::string Error;
  };
  // Each bad file follows a good packet, so every case also proves that a failure removes files
  // already written earlier in the same load. The transfer type is compared case-sensitively, and
  // a missing type fails like an unknown one.
  const TBadCase cases[] = {
      {"type differs in case", InlineFile("a", "x", "IN_CDATA"), "Неизвестный тип передачи данных."},
      {"unknown type", InlineFile("a", "x", "ftp"), "Неизвестный тип передачи данных."},
      {"no type", "<file data_packet_ident=\"a\">eA==</file>", "Неизвестный тип передачи данных."},
      {"part transfer without id", "<file data_packet_ident=\"a\" transfer_type=\"by_file_transfer_id\"/>",
       "Передача пакета данных. Ошибка при получение атрибута \"file_transfer_id\". "},
      {"not Base64", "<file data_packet_ident=\"a\" transfer_type=\"in_cdata\">@@@@</file>",
       "Неверные данные в кодировке Base64"},
  };
  for (const TBadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<Exception> none;
    bool called = false;
    try {
      DeliverResult("<R>" + Packets(InlineFile("good", "g") + c.File) + "</R>", none, false,
                    [&](IExecXMLResult&, std::unique_ptr<Exception>&) { called = true; });
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Only the start of the message is compared, because some of these errors may carry further
      // text after the listed prefix.
      EXPECT_EQ(e.Message().rfind(c.Error, 0), 0u) << e.Message();
    }
    // The callback must not run when loading fails.
    EXPECT_FALSE(called);
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(DataPackets, PartWithoutAnAnswerStopsTheTransfer) {
  kstest::TTestSession session;
  StartJobManager();
  // The server runs the second getPart as a job, and the user leaves it running.
  FInteraction.Recorder().ProgressClosedWithOK = false;
  // The first answer is a complete 3-byte part; the second is a job-start answer instead of a
  // part, and with the progress window not closed with OK the transfer must fail after exactly two
  // requests.
  session.Transport().Answers = {"<PART file_body_part_length=\"3\"><![CDATA[YWJj]]></PART>", "job started:9"};
  EXPECT_THROW(DeliverPacketSentInParts(), EConvertError);
  EXPECT_EQ(session.Transport().Tasks.size(), 2u);
  EXPECT_TRUE(TempFiles().empty());
  StopJobManager();
  StopJobResultHandler();
}

// A server that never stops sending parts is stopped at the answer limit of
// the settings file, and the partial packet goes.
TEST_F(DataPackets, EndlessPartsStopAtTheAnswerLimit) {
  kstest::TempDir folder;
  const std::string saved = IniFileName;
  // IniFileName is a global, so the old value is kept and put back before the job manager stops.
  IniFileName = folder.WriteFile("Kelda2Clnt.ini", "[HTTP]\nMaxAnswerSize=1\n").string();
  kstest::TTestSession session;
  StartJobManager();
  // The same full-sized part answers every request, so the server never signals a last part and
  // only the size limit ends the loop.
  session.Transport().DefaultAnswer =
      "<PART file_body_part_length=\"16384\"><![CDATA[" + Base64Encode(std::string(16384, 'x')) + "]]></PART>";
  EXPECT_THROW(DeliverPacketSentInParts(), EAnswerTooLarge);
  // 64 parts of 16 KB fill the 1 MB limit exactly; the 65th goes past it.
  EXPECT_EQ(session.Transport().Tasks.size(), 65u);
  EXPECT_TRUE(TempFiles().empty());
  IniFileName = saved;
  StopJobManager();
  StopJobResultHandler();
}

TEST_F(DataPackets, DeliveredResultLivesOnlyForTheCallback) {
  std::string fileName, savedName;
  std::unique_ptr<Exception> none;
  // With the third argument true, the recorder is expected to hold exactly one dialog once
  // delivery ends.
  DeliverResult("<R>" + Packets(InlineFile("a", "aa") + InlineFile("b", "bb")) + "<WARNINGS><W>w</W></WARNINGS></R>",
                none, true, [&](IExecXMLResult& result, std::unique_ptr<Exception>& E) {
                  EXPECT_FALSE(E);
                  // Warning texts come back joined, each ended with CR LF.
                  EXPECT_EQ(result.getWarnings(), "w\r\n");
                  fileName = result.getFileName("a");
                  EXPECT_EQ(kstest::ReadFile(fileName), "aa");
                  result.saveFile("b");
                  savedName = result.getFileName("b");
                });
  // Once DeliverResult returns, the result object is gone: the file read inside the callback is
  // deleted, while the saved one stays.
  EXPECT_FALSE(fs::exists(fileName));
  EXPECT_EQ(kstest::ReadFile(savedName), "bb");
  EXPECT_EQ(FInteraction.Recorder().Dialogs.size(), 1u);

  // A failing callback still takes the unsaved files with it.
  EXPECT_THROW(DeliverResult("<R>" + Packets(InlineFile("a", "aa")) + "</R>", none, false,
                             [&](IExecXMLResult& result, std::unique_ptr<Exception>&) {
                               // The exception leaves DeliverResult unchanged, and the unsaved
                               // packet file is still removed on the way out.
                               fileName = result.getFileName("a");
                               throw Exception("callback failed");
                             }),
               Exception);
  EXPECT_FALSE(fs::exists(fileName));
}

TEST_F(DataPackets, AnErrorIsDeliveredWithoutLoadingTheText) {
  // A non-null error makes DeliverResult skip loading, so text that is not XML causes no parse
  // failure and the result text stays empty.
  std::unique_ptr<Exception> error = std::make_unique<Exception>("server said no");
  std::string seen;
  DeliverResult("not xml at all", error, true, [&](IExecXMLResult& result, std::unique_ptr<Exception>& E) {
    seen = E ? E->Message() : "";
    EXPECT_EQ(result.getResultText(), "");
  });
  EXPECT_EQ(seen, "server said no");
  // A null callback is accepted; the error is neither handed on nor thrown.
  DeliverResult("not xml at all", error, true, nullptr);  // no callback: nothing happens
}

TEST_F(DataPackets, UniqueFilesAreCreatedInNewFoldersOrFailWithTheFolderName) {
  kstest::TempDir dir;
  // Neither "a" nor "b" exists yet, so CreateUniqueFile must create the missing folders itself.
  const std::string folder = (dir.Path() / "a" / "b").string();
  TUniqueFile first = CreateUniqueFile(folder, "dpt_", ".tmp");
  TUniqueFile second = CreateUniqueFile(folder, "dpt_", ".tmp");
  // Two calls with the same folder, prefix and extension must still give distinct names.
  EXPECT_NE(first.FileName, second.FileName);
  const std::string name = fs::path(first.FileName).filename().string();
  // The first 4 and the last 4 count the "dpt_" prefix and the ".tmp" extension around the
  // generated part of the name.
  EXPECT_TRUE(name.size() >= 4 + 9 + 1 + 4 && name.rfind("dpt_1", 0) == 0 && name.ends_with(".tmp")) << name;
  first.Stream->Write("abc");
  first.Stream->Close();
  EXPECT_EQ(kstest::ReadFile(first.FileName), "abc");

  // A path below a regular file cannot become a folder, so creation fails and the message names
  // the folder exactly as it was passed in.
  const std::string blocked = dir.WriteFile("plain.txt", "x").string() + "/sub";
  try {
    CreateUniqueFile(blocked, "dpt_", ".tmp");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Невозможно создать файл в каталоге \"" + blocked + "\"");
  }
}

}  // namespace
