// What the program says of itself names every function it offers: each
// function code that the window names as "FC NN" (a read type, a frame's
// title, a caption or a tooltip) is named so by varlona --help, by both
// manual pages and by the AppStream description.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_ids.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string HelpText() {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(VARLONA_PROGRAM) + "' --help";
  std::string text;
  if (FILE* out = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) text.append(chunk, n);
    EXPECT_EQ(pclose(out), 0);
  }
  return text;
}

// The metainfo's description element, every language.
std::string Description(const std::string& metainfo) {
  const size_t from = metainfo.find("<description>");
  const size_t to = metainfo.find("</description>");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  return from == std::string::npos || to == std::string::npos ? ""
                                                              : metainfo.substr(from, to - from);
}

// The codes named as "FC NN" (roff's unbreakable blank read as a blank).
std::set<int> NamedCodes(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\ )"), " ");
  std::set<int> codes;
  const std::regex named(R"(FC ([0-9]{2}))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), named);
       it != std::sregex_iterator(); ++it) {
    codes.insert(std::stoi((*it)[1]));
  }
  return codes;
}

// Every text the main window shows or tells, tab by tab.
std::string WindowTexts() {
  std::string texts;
  auto add = [&](const QString& text) { texts += text.toStdString() + "\n"; };
  for (QWidget* w : TkWindowWidget(MainWindow)->findChildren<QWidget*>()) {
    add(w->toolTip());
    if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
    if (auto* frame = qobject_cast<QGroupBox*>(w)) add(frame->title());
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) add(combo->itemText(i));
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
    }
  }
  return texts;
}

// Man pages' escapes as the text they stand for.
std::string Unroffed(std::string text) {
  const std::pair<const char*, const char*> escapes[] = {
      {R"(\\\(:a)", "ä"}, {R"(\\\(:o)", "ö"}, {R"(\\\(:u)", "ü"}, {R"(\\\(ss)", "ß"},
      {R"(\\ )", " "},    {R"(\\-)", "-"},    {R"(\\\(em)", "—"}, {R"(\n[ ]*)", " "},
  };
  for (const auto& [escape, plain] : escapes) {
    text = std::regex_replace(text, std::regex(escape), plain);
  }
  return text;
}

// The top entry of the CHANGELOG, this round's.
std::string TopEntry(const std::string& changelog) {
  return changelog.substr(0, changelog.find("\nvarlona ("));
}

// The texts that describe the program: --help, both manual pages and the
// metainfo's description, and with more the README and the CHANGELOG's top
// entry.
struct Document {
  const char* where;
  std::string text;
};
std::vector<Document> Documents(bool more) {
  const std::string source = PROJECT_SOURCE_DIR;
  std::vector<Document> documents = {
      {"varlona --help", HelpText()},
      {"man/varlona.1", Unroffed(FileText(source + "/man/varlona.1"))},
      {"man/de/varlona.1", Unroffed(FileText(source + "/man/de/varlona.1"))},
      {"the metainfo's description", Description(FileText(METAINFO))},
  };
  if (more) {
    documents.push_back({"README.md", FileText(source + "/README.md")});
    documents.push_back({"the CHANGELOG's top entry", TopEntry(FileText(source + "/CHANGELOG"))});
  }
  return documents;
}

TEST(SelfDescription, EveryOfferedFunctionIsNamedInHelpManualsAndMetainfo) {
  StartTool();
  const std::set<int> offered = NamedCodes(WindowTexts());
  StopTool();
  ASSERT_GE(offered.size(), 8u);
  for (const auto& [where, text] : Documents(false)) {
    const std::set<int> named = NamedCodes(text);
    for (int code : offered) {
      char name[8];
      std::snprintf(name, sizeof name, "FC %02d", code);
      EXPECT_TRUE(named.count(code)) << where << " does not name " << name;
    }
  }
}

// Every entry of FormatCombo is named where the functions are: its kind
// ("64 Bit ohne Vorzeichen") and its byte order or note ("HGFEDCBA").
TEST(SelfDescription, EveryFormatIsNamedInHelpManualsMetainfoReadmeAndChangelog) {
  StartTool();
  std::vector<std::string> parts;
  for (int i = 0; i < TkItemCount(FormatCombo); ++i) {
    const std::string caption = TkItemText(FormatCombo, i);
    const size_t bracket = caption.find(" (");
    parts.push_back(caption.substr(0, bracket));
    if (bracket != std::string::npos) {
      parts.push_back(caption.substr(bracket + 2, caption.size() - bracket - 3));
    }
  }
  StopTool();
  ASSERT_GE(parts.size(), 30u);
  for (const auto& [where, text] : Documents(true)) {
    const std::string flat = std::regex_replace(text, std::regex("\n *"), " ");
    for (const std::string& part : parts) {
      EXPECT_NE(flat.find(part), std::string::npos) << where << " does not name " << part;
    }
  }
}

// Every form of the port field and both framings that a serial line's
// bytes take are named by the help, both manual pages, the metainfo's
// description and the README; the CHANGELOG's top entry names the new ones.
TEST(SelfDescription, EveryLineFormAndFramingIsNamedInHelpManualsMetainfoAndReadme) {
  for (const auto& [where, text] : Documents(true)) {
    const bool changelog = std::string(where).find("CHANGELOG") != std::string::npos;
    const std::vector<std::string> forms =
        changelog ? std::vector<std::string>{"udp://", "modbus-udp://", "ASCII"}
                  : std::vector<std::string>{"tcp://",        "rfc2217://", "modbus-tcp://",
                                             "udp://",        "modbus-udp://", "ASCII", "RTU"};
    for (const std::string& form : forms) {
      EXPECT_NE(text.find(form), std::string::npos) << where << " does not name " << form;
    }
  }
}

}  // namespace
