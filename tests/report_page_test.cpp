// The HTML report as a browser shows it: the page that a trial run writes,
// loaded in headless Chromium, with its tables and warnings found in the
// rendered document. The JSON report's text survives any bytes of input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "base/dates.h"
#include "import/change_report.h"
#include "import/report_writer.h"
#include "os/env.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;

// Debian's chromium, where it is installed (scripts/install-deps.sh test).
std::string ChromiumPath() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "chromium";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// The document Chromium builds from the page at `path`, or empty when it
// did not load it within 20 seconds.
std::string RenderedDocument(const std::string& chromium, const std::string& path, const test::TempDir& work) {
  const std::string dom = work / "dom.html";
  const std::string command = "timeout 20 '" + chromium +
                              "' --headless --disable-gpu --no-first-run --disable-background-networking"
                              " --disable-component-update --disable-sync --user-data-dir='" +
                              (work / "profile") + "'" + (geteuid() == 0 ? " --no-sandbox" : "") +
                              " --dump-dom 'file://" + path + "' >'" + dom + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  return test::ReadFile(dom);
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const size_t end = text.find(to, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ReportPage, ChromiumShowsTheWarningsFirstAndOneTablePerFile) {
  const std::string chromium = ChromiumPath();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh test installs it)";

  test::TempDir temp;
  const std::string year = std::to_string(Today().year);
  const std::string rows =
      "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'B<B>');"
      "INSERT INTO Tarife VALUES (1, 7, '" +
      year + "-01-01', 10, 0, 0, 0, 'EUR');";
  test::CreatePracticeDatabase(temp / "W/Quintaro/Quintaro.mdb", rows);
  test::CreatePracticeDatabase(temp / "W/QuintaroBOLU/QuintaroBOLU.mdb", rows);
  test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt",
                  "DATUM\t1.1." + year + "\t31.12." + year +
                      "\r\nGESAMT\tAA\tB<B>\tXX\r\n7\t12,50 €\t13,40 €\t1,00 €\r\n"
                      "120\t5,00 €\t6,00 €\t1,00 €\r\nGESMAT\tAA\r\n");
  fs::create_directories(temp.path() / "cwd");
  const std::string page = temp / "bericht.html";
  const test::RunOutcome run =
      test::RunToEnd({"--console", "--yes", "--dry-run", "--report", page},
                     {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, "", temp / "cwd");
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // Self-contained: nothing to load from anywhere.
  const std::string source = test::ReadFile(page);
  for (const char* loads : {"<script", "<link", "src=", "url(", "@import"})
    EXPECT_EQ(source.find(loads), std::string::npos) << loads;

  const std::string dom = RenderedDocument(chromium, page, temp);
  ASSERT_FALSE(dom.empty()) << "chromium did not render " << page;
  EXPECT_NE(dom.find("<title>Tarifupdate: Probelauf vom "), std::string::npos);
  EXPECT_NE(dom.find("<html lang=\"de\">"), std::string::npos);

  // The warnings come first, before the summary, three for each database.
  const size_t warnings = dom.find("<section class=\"warnings\" id=\"warnungen\">");
  ASSERT_NE(warnings, std::string::npos);
  EXPECT_LT(warnings, dom.find("<section id=\"uebersicht\">"));
  const std::string warningList = Between(dom, "<section class=\"warnings\" id=\"warnungen\">", "</section>");
  EXPECT_NE(warningList.find("<h2>Warnungen (6)</h2>"), std::string::npos) << warningList;
  EXPECT_EQ(test::Occurrences(warningList, "<li class=\"warning\""), 6);
  EXPECT_EQ(test::Occurrences(warningList, "data-kind=\"unknownGroup\""), 2);
  EXPECT_EQ(test::Occurrences(warningList, "data-kind=\"neverRepriced\""), 2);
  EXPECT_EQ(test::Occurrences(warningList, "data-kind=\"ignoredLine\""), 2);
  EXPECT_NE(warningList.find("<b>W:\\Quintaro\\Quintaro.mdb · tarif.txt, Zeile 2:</b> Die Spaltengruppe „XX“ passt "
                             "zu keiner Kasse; ihre Preise werden nicht eingespielt."),
            std::string::npos)
      << warningList;

  // The summary, then one table for each file.
  EXPECT_EQ(test::Occurrences(dom, "<table class=\"summary\">"), 1);
  EXPECT_EQ(test::Occurrences(dom, "<table class=\"changes\">"), 2);
  const std::string first = Between(dom, "<section class=\"file\" id=\"datei-1\">", "</section>");
  EXPECT_NE(first.find("1. tarif.txt → W:\\Quintaro\\Quintaro.mdb"), std::string::npos) << first;
  EXPECT_NE(first.find("<td>1 AA</td><td class=\"n\">7</td><td>geändert</td><td class=\"n\">1.1." + year +
                       "</td><td class=\"n\"><del>10,00</del> → <span class=\"new\">12,50</span></td>"),
            std::string::npos)
      << first;
  // Text from the database is text, never markup.
  EXPECT_NE(first.find("<td>2 B&lt;B&gt;</td><td class=\"n\">7</td><td>neu</td>"), std::string::npos) << first;
  EXPECT_NE(first.find("<td>2 B&lt;B&gt;</td><td class=\"n\">120</td><td>neu</td>"), std::string::npos) << first;
  EXPECT_EQ(test::Occurrences(first, "<tr><td>"), 4);
}

TEST(ReportJson, AnyBytesOfFileNamesAndTextsGiveValidJson) {
  ChangeReport report(true, true);
  const std::string name = "ta\"ri\\f\t\x01\xff\xc3\x96.txt";
  FileReport& file = report.startFile("W:\\Q\\q.mdb", name);
  file.failed(Error(kTypeMismatch, "Typen unverträglich (\"\x1b[2J\")"), 7);
  report.runFailed(Error(kTypeMismatch));
  std::stringstream out;
  WriteJsonReport(report, out);
  const nlohmann::json json = nlohmann::json::parse(out.str());
  EXPECT_EQ(json["files"][0]["file"], "ta\"ri\\f\t\x01\xEF\xBF\xBD\xC3\x96.txt");
  EXPECT_EQ(json["files"][0]["database"], "W:\\Q\\q.mdb");
  EXPECT_EQ(json["files"][0]["error"]["description"], "Typen unverträglich (\"\x1b[2J\")");
  EXPECT_EQ(json["files"][0]["error"]["line"], 7);
  EXPECT_TRUE(json["trialRun"].get<bool>());
}

TEST(ReportFormat, TheEndingOfTheNameChoosesIt) {
  const std::pair<const char*, std::optional<ReportFormat>> cases[] = {
      {"r.html", ReportFormat::html}, {"R.HTML", ReportFormat::html}, {"/a/b.json", ReportFormat::json},
      {"r.htm", std::nullopt},        {"r.txt", std::nullopt},        {".html", std::nullopt},
      {"html", std::nullopt},         {"r.json.txt", std::nullopt},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(ReportFormatOf(name), format) << name;
}

}  // namespace
}  // namespace tu
