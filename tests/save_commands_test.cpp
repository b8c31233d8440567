// Saving the log and the result list: the texts written, the save dialog's
// proposal, and saves that work, replace, are cancelled or fail, in folders
// the tests make.
#include "commands/save_commands.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "commands/result_list.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFileName, CarriesKindDateAndTimeOfDay) {
  struct Case {
    const char* kind;
    const char* extension;
    int year, month, day, hour, minute;
    const char* name;
  } cases[] = {
      {"log", "txt", 2026, 12, 22, 8, 15, "varlona-log-2026-12-22-0815.txt"},
      {"ergebnisse", "csv", 2027, 1, 5, 23, 59, "varlona-ergebnisse-2027-01-05-2359.csv"},
      {"log", "txt", 2026, 6, 1, 0, 0, "varlona-log-2026-06-01-0000.txt"},
  };
  for (const Case& c : cases) {
    std::tm time{};
    time.tm_year = c.year - 1900;
    time.tm_mon = c.month - 1;
    time.tm_mday = c.day;
    time.tm_hour = c.hour;
    time.tm_min = c.minute;
    EXPECT_EQ(SaveFileName(c.kind, c.extension, time), c.name);
  }
}

// A folder of the test's own, removed with everything in it.
class SaveTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
    char name[] = "/tmp/varlona-save-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    chmod(folder_.c_str(), 0755);
    fs::remove_all(folder_);
    ToolTest::TearDown();
  }
  // The values of a read as the list shows them: negative readings, the
  // largest values, addresses running past 65535.
  void FillResults() { ShowResults(65533, {0, 1, 32767, 32768, 65535, 40000}, 6, false, false); }
  std::string LastLogText() { return LogTexts().back(); }

  fs::path folder_;
};

TEST_F(SaveTest, CsvHasTheColumnsAsShownAndTheSignedReading) {
  FillResults();
  EXPECT_EQ(ResultsCsv(),
            "Adresse;Adresse dez.;Hex;Dezimal;Wert (vorzeichenbehaftet)\n"
            "0xFFFD;65533;$0000;0;0\n"
            "0xFFFE;65534;$0001;1;1\n"
            "0xFFFF;65535;$7FFF;32767;32767\n"
            "0x0000;0;$8000;32768;-32768\n"
            "0x0001;1;$FFFF;65535;-1\n"
            "0x0002;2;$9C40;40000;-25536\n");
}

// The file follows the list: the "Wert" column of the format chosen, and the
// bits of a coil read in both value columns.
TEST_F(SaveTest, CsvCarriesTheFormatShownAndTheBitsOfABitRead) {
  FillResults();
  TkSetState(FormatCombo, 1);  // signed
  FormatCommand();
  EXPECT_EQ(ResultsCsv(),
            "Adresse;Adresse dez.;Hex;Dezimal;Wert (vorzeichenbehaftet);Wert\n"
            "0xFFFD;65533;$0000;0;0;0\n"
            "0xFFFE;65534;$0001;1;1;1\n"
            "0xFFFF;65535;$7FFF;32767;32767;32767\n"
            "0x0000;0;$8000;32768;-32768;-32768\n"
            "0x0001;1;$FFFF;65535;-1;-1\n"
            "0x0002;2;$9C40;40000;-25536;-25536\n");
  Choose(FormatCombo, "64 Bit Gleitkomma (GHEFCDAB)");
  FormatCommand();
  EXPECT_EQ(ResultsCsv(),
            "Adresse;Adresse dez.;Hex;Dezimal;Wert (vorzeichenbehaftet);Wert\n"
            "0xFFFD;65533;$0000;0;0;-6,95314361149382E-310\n"
            "0xFFFE;65534;$0001;1;1;\n"
            "0xFFFF;65535;$7FFF;32767;32767;\n"
            "0x0000;0;$8000;32768;-32768;\n"
            "0x0001;1;$FFFF;65535;-1;\u2014\n"
            "0x0002;2;$9C40;40000;-25536;\n");
  ShowResults(65535, {1, 0}, 2, true, false);
  EXPECT_EQ(ResultsCsv(),
            "Adresse;Adresse dez.;Hex;Dezimal;Wert (vorzeichenbehaftet)\n"
            "0xFFFF;65535;1;1;1\n"
            "0x0000;0;0;0;0\n");
}

// A cell that holds the separator, a quote or a line break is quoted, its
// quotes doubled; every other is written as it is.
TEST(CsvCell, QuotedOnlyWhenItHoldsWhatWouldSplitIt) {
  const struct Case {
    const char* cell;
    const char* written;
  } cases[] = {
      {"3,14", "3,14"},
      {"", ""},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvCell(c.cell), c.written) << c.cell;
}

TEST_F(SaveTest, LogFileHoldsEveryLineAsShownEachEndedByALineFeed) {
  ClearLog();
  LogLine("eins");
  LogLine("Port geöffnet – ü");
  EXPECT_EQ(LogFileText(), TkItemText(LogView, 0) + "\n" + TkItemText(LogView, 1) + "\n");
  ClearLog();
  EXPECT_EQ(LogFileText(), "");
}

TEST_F(SaveTest, SaveLogProposesADatedNameInTheDocumentsFolderOrHome) {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty() || !QDir(documents).exists()) documents = QDir::homePath();
  ChooseMenuItem("Log speichern...");
  ASSERT_EQ(ShownSaveDialogs.size(), 1u);
  EXPECT_EQ(ShownSaveDialogs[0].title, "Log speichern");
  EXPECT_EQ(ShownSaveDialogs[0].folder, QDir(documents).absolutePath().toStdString());
  EXPECT_TRUE(std::regex_match(ShownSaveDialogs[0].name,
                               std::regex(R"(varlona-log-\d{4}-\d\d-\d\d-\d{4}\.txt)")))
      << ShownSaveDialogs[0].name;
  // Cancelled: nothing written, nothing logged.
  EXPECT_EQ(LastLogText(), "Bereit.");
  EXPECT_TRUE(ShownBoxes.empty());
}

TEST_F(SaveTest, SavedLogIsTheLogAsShownAndTheSaveIsLogged) {
  const fs::path path = folder_ / "log.txt";
  const std::string expected = LogFileText();
  const int lines = TkItemCount(LogView);
  SaveAnswers = {path.string()};
  ChooseMenuItem("Log speichern...");
  EXPECT_EQ(FileText(path), expected);
  EXPECT_EQ(LastLogText(),
            "Log gespeichert: " + path.string() + " (" + std::to_string(lines) + " Zeilen)");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"log.txt"}));
  EXPECT_TRUE(ShownBoxes.empty());
}

TEST_F(SaveTest, ANameTypedWithoutExtensionGetsTheProposedOne) {
  SaveAnswers = {(folder_ / "protokoll").string()};
  ChooseMenuItem("Log speichern...");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"protokoll.txt"}));
}

TEST_F(SaveTest, AnExistingFileIsReplacedOnlyAfterTheDialogAsked) {
  const fs::path path = folder_ / "log.txt";
  Write(path, "alter Inhalt\n");
  ClearLog();
  LogLine("eine Zeile");
  SaveAnswers = {path.string()};
  ChooseContextMenuItem(LogView, QPoint(20, 5), "Log speichern...");
  ASSERT_EQ(ShownBoxes.size(), 1u);
  EXPECT_NE(ShownBoxes[0].text.find("log.txt"), std::string::npos) << ShownBoxes[0].text;
  EXPECT_EQ(FileText(path), TkItemText(LogView, 0) + "\n");
  EXPECT_EQ(LastLogText(), "Log gespeichert: " + path.string() + " (1 Zeile)");
}

// Runs a step as a user who may not write into the folder: the test's own
// user when it is not root; as root, whose rights pass every mode, user
// nobody, to whom the folder and the file are given.
void WithoutWriteRights(const fs::path& folder, const fs::path& file,
                        const std::function<void()>& step) {
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  if (root) {
    ASSERT_EQ(setegid(kNobody), 0);
    ASSERT_EQ(seteuid(kNobody), 0);
  }
  step();
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
  }
  chmod(folder.c_str(), 0755);
}

TEST_F(SaveTest, AFolderThatCannotBeWrittenLeavesTheOldFileAndSaysWhy) {
  const fs::path path = folder_ / "log.txt";
  Write(path, "alter Inhalt\n");
  SaveAnswers = {path.string()};
  WithoutWriteRights(folder_, path, [] { ChooseMenuItem("Log speichern..."); });
  EXPECT_EQ(FileText(path), "alter Inhalt\n");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"log.txt"}));
  const std::string reason = "Keine Schreibberechtigung für den Ordner.";
  ASSERT_FALSE(ShownBoxes.empty());
  EXPECT_EQ(ShownBoxes.back(),
            (ShownBox{"Fehler", "Log nicht gespeichert: " + path.string() + "\n\n" + reason}));
  EXPECT_EQ(LastLogText(), "! Log nicht gespeichert: " + path.string() + " \u2013 " + reason);
}

TEST_F(SaveTest, ResultsAreSavedAsCsvFromTheMenuAndTheContextMenu) {
  FillResults();
  const fs::path fromMenu = folder_ / "menu.csv", fromList = folder_ / "liste.csv";
  SaveAnswers = {fromMenu.string(), fromList.string()};
  ChooseMenuItem("Ergebnisse als CSV speichern...");
  ChooseContextMenuItem(ResultList, QPoint(20, 5), "Als CSV speichern...");
  ASSERT_EQ(ShownSaveDialogs.size(), 2u);
  EXPECT_EQ(ShownSaveDialogs[0].title, "Ergebnisse als CSV speichern");
  EXPECT_TRUE(std::regex_match(ShownSaveDialogs[0].name,
                               std::regex(R"(varlona-ergebnisse-\d{4}-\d\d-\d\d-\d{4}\.csv)")));
  EXPECT_EQ(FileText(fromMenu), ResultsCsv());
  EXPECT_EQ(FileText(fromList), ResultsCsv());
  EXPECT_EQ(LastLogText(), "Ergebnisse gespeichert: " + fromList.string() + " (6 Zeilen)");
}

TEST_F(SaveTest, NoResultsYetGivesANoteAndNoDialog) {
  ChooseMenuItem("Ergebnisse als CSV speichern...");
  EXPECT_TRUE(ShownSaveDialogs.empty());
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis",
                                                "Noch keine Ergebnisse: erst nach einem Lesen "
                                                "gibt es etwas zu speichern."}}));
}

TEST_F(SaveTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path file = folder_ / "alt.txt";
  Write(file, "alter Inhalt\n");
  // Writing stops at 64 KiB, part-way: the size limit refuses the rest,
  // whole or in pieces of 16 KiB (the fifth piece is refused).
  int cutShortBy = 0;
  auto tooLarge = [&](bool inPieces) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int pieces = 0;
    const TkSaveResult result = inPieces ? TkSaveFile(file.string(),
                                                      [&](std::string& piece) {
                                                        piece.assign(16 * 1024, 'x');
                                                        return ++pieces <= 64;
                                                      })
                                         : TkSaveFile(file.string(), std::string(1 << 20, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    cutShortBy = result.systemError;
    return result.error;
  };
  struct Case {
    const char* name;
    std::function<TkSaveError()> save;
    TkSaveError error;
  } cases[] = {
      {"a folder", [&] { return TkSaveFile(folder_.string(), "x").error; }, TkSaveError::IsFolder},
      {"a missing folder",
       [&] { return TkSaveFile((folder_ / "fehlt" / "x.txt").string(), "x").error; },
       TkSaveError::NoFolder},
      {"writing cut short", [&] { return tooLarge(false); }, TkSaveError::Failed},
      {"writing cut short in a later piece", [&] { return tooLarge(true); }, TkSaveError::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.save(), c.error);
    EXPECT_TRUE(FileText(file) == "alter Inhalt\n") << "the old file changed";
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"alt.txt"}));
  }
  // The error of the short write itself, in German.
  EXPECT_EQ(cutShortBy, EFBIG);
  EXPECT_EQ(SaveErrorText({TkSaveError::IsFolder}),
            "Der gewählte Name ist ein Ordner, keine Datei.");
  EXPECT_EQ(SaveErrorText({TkSaveError::Failed, EFBIG}),
            "Die Datei konnte nicht geschrieben werden: die Datei ist zu groß (EFBIG).");
  EXPECT_EQ(SaveErrorText({TkSaveError::Failed, 0}), "Die Datei konnte nicht geschrieben werden.");
}

// A disk that fills part-way and a medium mounted read-only are named as
// such, not as the file's rights or a write cut short: a small file system
// of its own, mounted in a mount namespace of a child process (root only).
TEST_F(SaveTest, AFullOrReadOnlyMediumIsNamedAsSuch) {
  const fs::path media = folder_ / "medium";
  fs::create_directories(media);
  const fs::path file = media / "alt.txt";
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", media.c_str(), "tmpfs", 0, "size=64k") != 0) {
      _exit(77);
    }
    std::ofstream(file) << "alter Inhalt\n";
    const int full = int(TkSaveFile(file.string(), std::string(1 << 20, 'x')).error);
    const int intact = FileText(file) == "alter Inhalt\n";
    mount(nullptr, media.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
    const int readOnly = int(TkSaveFile(file.string(), "x").error);
    const int values[] = {full, intact, readOnly};
    _exit(write(report[1], values, sizeof values) == sizeof values ? 0 : 1);
  }
  close(report[1]);
  int values[3] = {};
  const bool reported = read(report[0], values, sizeof values) == sizeof values;
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no file system to mount";
  ASSERT_TRUE(reported);
  EXPECT_EQ(TkSaveError(values[0]), TkSaveError::DiskFull);
  EXPECT_TRUE(values[1]) << "the old file changed";
  EXPECT_EQ(TkSaveError(values[2]), TkSaveError::ReadOnlyMedium);
  EXPECT_EQ(SaveErrorText({TkSaveError::DiskFull}), "Der Datenträger ist voll.");
  EXPECT_EQ(SaveErrorText({TkSaveError::ReadOnlyMedium}), "Der Datenträger ist schreibgeschützt.");
}

TEST_F(SaveTest, SavingOverAnExistingFileReplacesItWhole) {
  const fs::path file = folder_ / "alt.txt";
  Write(file, std::string(10000, 'a'));
  EXPECT_EQ(TkSaveFile(file.string(), "neu\n").error, TkSaveError::None);
  EXPECT_EQ(FileText(file), "neu\n");
}

}  // namespace
