#include "import/report_html.h"

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/version.h"
#include "import/report_text.h"

namespace tu {

namespace {

// After what a file lists, when an error rolled the file back.
std::string NotStored(const FileReport& file) { return file.rolledBackByError() ? " (nicht gespeichert)" : ""; }

// A count of what a file did, with NotStored where it is no count of rows.
std::string CountText(const FileReport& file, int64_t count) {
  return std::to_string(count) + (count > 0 ? NotStored(file) : "");
}

std::string GermanTimestamp(const std::string& iso) {  // "yyyy-mm-dd hh:mm"
  if (iso.size() < 16) return iso;
  Date date{std::stoi(iso.substr(0, 4)), std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2))};
  return GermanDate(date) + " " + iso.substr(11, 5);
}

// One row of a file's table: a Kasse and service with its repricing and the
// Tarife row it got, either of which may be missing.
struct TableRow {
  const Repricing* repricing = nullptr;
  const TarifeChange* tarife = nullptr;
};

// The Tarife rows beside the repricing of the same Kasse and service, in the
// order of the import (the history comes just before the repricing).
std::vector<TableRow> TableRows(const FileReport& file) {
  const std::vector<TarifeChange>& tarife = file.tarife();
  std::map<std::pair<int16_t, int16_t>, std::vector<size_t>> byKey;
  for (size_t i = 0; i < tarife.size(); ++i) byKey[{tarife[i].kasseNr, tarife[i].leistungNr}].push_back(i);
  std::vector<TableRow> rows;
  std::vector<bool> used(tarife.size(), false);
  for (const Repricing& repricing : file.repricings()) {
    const auto known = byKey.find({repricing.kasseNr, repricing.leistungNr});
    if (known == byKey.end()) {
      rows.push_back(TableRow{&repricing, nullptr});
      continue;
    }
    // Should there be several rows, the repricing goes with the first.
    for (size_t i : known->second) {
      used[i] = true;
      rows.push_back(TableRow{i == known->second.front() ? &repricing : nullptr, &tarife[i]});
    }
    byKey.erase(known);
  }
  for (size_t i = 0; i < tarife.size(); ++i) {
    if (!used[i]) rows.push_back(TableRow{nullptr, &tarife[i]});
  }
  return rows;
}

std::string Html(const std::string& text) {
  const std::string visible = ShownInReport(text);
  std::string out;
  out.reserve(visible.size());
  for (char c : visible) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A path that may break after each backslash in a narrow column.
std::string HtmlPath(const std::string& path) {
  std::string out;
  for (char c : Html(path)) {
    out += c;
    if (c == '\\') out += "<wbr>";
  }
  return out;
}

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", "Segoe UI", Arial, sans-serif; font-size: 10.5pt; color: #111; margin: 1.5em; }
h1 { font-size: 16pt; margin: 0 0 .2em; }
h2 { font-size: 13pt; margin: 1.4em 0 .4em; padding-bottom: .1em; border-bottom: 1px solid #888; }
p { margin: .3em 0; }
.meta { color: #444; }
.trial { background: #e8f0fe; border: 2px solid #1a56db; padding: .4em .8em; font-weight: bold; }
.error { background: #fde8e8; border: 2px solid #b91c1c; padding: .4em .8em; font-weight: bold; }
.warnings { background: #fff4d6; border: 2px solid #d97706; padding: .2em .9em .5em; margin: .8em 0; }
.warnings h2, .warnings h3 { color: #92400e; border: 0; margin: .4em 0 .2em; }
.warnings h3 { font-size: 11pt; }
.warnings ul { margin: .2em 0; padding-left: 1.3em; }
.warnings li { margin: .15em 0; }
.none { color: #166534; }
table { border-collapse: collapse; width: 100%; margin: .5em 0 1em; }
th, td { border: 1px solid #bbb; padding: 2px 6px; text-align: left; vertical-align: top; }
th { background: #eee; }
td.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
table.summary td:nth-child(4) { white-space: nowrap; }
del { color: #777; }
.new { font-weight: bold; }
.failed { color: #b91c1c; font-weight: bold; }
.facts { margin: .3em 0 .6em; padding-left: 1.3em; }
@page { size: A4 landscape; margin: 12mm; }
@media print {
  body { margin: 0; font-size: 9pt; }
  section.file { break-before: page; }
  tr { break-inside: avoid; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

std::string WhereText(const FileReport& file, const Warning& warning) {
  std::string where = file.file();
  if (warning.line > 0) where += ", Zeile " + std::to_string(warning.line);
  return where;
}

void WriteWarningList(std::ostream& out, const FileReport& file, bool withDatabase) {
  out << "<ul>\n";
  for (const Warning& warning : file.warnings()) {
    out << "<li class=\"warning\" data-kind=\"" << KindName(warning.kind) << "\"><b>";
    if (withDatabase) out << Html(file.dbPath()) << " · ";
    out << Html(WhereText(file, warning)) << ":</b> " << Html(warning.text) << "</li>\n";
  }
  if (const std::string more = MoreWarningsText(file); !more.empty())
    out << "<li class=\"more\">" << Html(more) << "</li>\n";
  out << "</ul>\n";
}

// "alt → neu", the new value stressed; one value where nothing changed.
template <typename T, typename Format>
std::string Change(const std::optional<T>& old, const T& now, bool added, Format format) {
  if (added) return "<span class=\"new\">" + format(now) + "</span>";
  if (old && *old == now) return format(now);
  return "<del>" + (old ? format(*old) : std::string("leer")) + "</del> → <span class=\"new\">" + format(now) +
         "</span>";
}

std::string KasseText(const FileReport& file, int16_t kasseNr) {
  if (kasseNr == 0) return "0 (alle Kassen)";
  const std::string kuerzel = file.kuerzel(kasseNr);
  return std::to_string(kasseNr) + (kuerzel.empty() ? "" : " " + Html(kuerzel));
}

void WriteFileTable(std::ostream& out, const FileReport& file) {
  const std::vector<TableRow> rows = TableRows(file);
  if (rows.empty()) {
    out << "<p>Keine Tarifzeile und keine Behandlung geändert.</p>\n";
    return;
  }
  out << "<table class=\"changes\">\n<thead><tr><th>Kasse</th><th>Leistung</th><th>Tarifzeile</th>"
         "<th>Gilt ab</th><th>Kassenpreis</th><th>Privatpreis</th><th>Misch</th>"
         "<th>Behandlungen neu bewertet</th></tr></thead>\n<tbody>\n";
  auto money = [](Money value) { return GermanAmount(value); };
  auto flag = [](int64_t value) { return std::string(value ? "ja" : "nein"); };
  for (const TableRow& row : rows) {
    const int16_t kasseNr = row.tarife ? row.tarife->kasseNr : row.repricing->kasseNr;
    const int16_t leistungNr = row.tarife ? row.tarife->leistungNr : row.repricing->leistungNr;
    out << "<tr><td>" << KasseText(file, kasseNr) << "</td><td class=\"n\">" << leistungNr << "</td>";
    if (const TarifeChange* t = row.tarife) {
      out << "<td>" << (t->added ? "neu" : "geändert") << NotStored(file) << "</td><td class=\"n\">"
          << GermanDate(t->giltAb) << "</td><td class=\"n\">"
          << Change(t->oldKassepreis, t->kassepreis, t->added, money) << "</td><td class=\"n\">"
          << Change(t->oldPrivatpreis, t->privatpreis, t->added, money) << "</td><td>"
          << Change(t->oldMischleistung, t->mischleistung, t->added, flag) << "</td>";
    } else {
      out << "<td>unverändert</td><td></td><td></td><td></td><td></td>";
    }
    out << "<td class=\"n\">";
    if (const Repricing* r = row.repricing) {
      if (r->failedWith != 0) {
        out << "<span class=\"failed\">Fehler " << r->failedWith << "</span>";
      } else {
        out << r->treatments;
        if (r->treatments > 0 && file.hasPeriod() && r->from != file.validFrom())
          out << " (ab " << GermanDate(r->from) << ")";
        if (r->treatments > 0) out << NotStored(file);
      }
    }
    out << "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n";
}

void WriteFileSection(std::ostream& out, const FileReport& file, size_t number) {
  out << "<section class=\"file\" id=\"datei-" << number << "\">\n<h2>" << number << ". " << Html(file.file()) << " → "
      << Html(file.dbPath()) << "</h2>\n";
  if (file.rolledBackByError()) {
    out << "<p class=\"error\">Aus dieser Datei wurde nichts gespeichert: ein Fehler hat sie ganz zurückgenommen. "
           "Was hier steht, wurde versucht und ist nicht gespeichert.</p>\n";
  }
  out << "<ul class=\"facts\">\n";
  out << "<li>Ergebnis: <b>" << Html(OutcomeText(file)) << "</b></li>\n";
  if (file.hasPeriod()) {
    out << "<li>Zeitraum: " << GermanDate(file.validFrom()) << " bis " << GermanDate(file.validEnd().addDays(-1))
        << "</li>\n";
  }
  for (const Housekeeping& step : file.housekeepingSteps()) {
    if (step.rows > 0) out << "<li>" << Html(step.description) << ": " << CountText(file, step.rows) << "</li>\n";
  }
  if (file.surcharges() > 0)
    out << "<li>Schilling-Aufschläge in Euro umgerechnet: " << CountText(file, file.surcharges()) << "</li>\n";
  for (const Repricing& r : file.repricings()) {
    if (r.treatments > 0 && file.hasPeriod() && r.from < file.validFrom()) {
      out << "<li>Leistung " << r.leistungNr << " wird ab " << GermanDate(r.from)
          << " neu bewertet, drei Monate vor dem Beginn des Zeitraums.</li>\n";
      break;
    }
  }
  out << "</ul>\n";
  if (!file.warnings().empty()) {
    out << "<div class=\"warnings\"><h3>Warnungen zu dieser Datei (" << file.warningCount() << ")</h3>\n";
    WriteWarningList(out, file, false);
    out << "</div>\n";
  }
  WriteFileTable(out, file);
  out << "</section>\n";
}

bool SeveralFilesForOneDatabase(const ChangeReport& report) {
  for (size_t i = 1; i < report.files().size(); ++i) {
    if (report.files()[i].dbPath() == report.files()[i - 1].dbPath()) return true;
  }
  return false;
}

}  // namespace

void WriteHtmlReport(const ChangeReport& report, std::ostream& out) {
  const std::string when = GermanTimestamp(report.started());
  out << "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>Tarifupdate: "
      << (report.trialRun() ? "Probelauf" : "Bericht") << " vom " << Html(when) << "</title>\n<style>" << kStyle
      << "</style>\n</head>\n<body>\n<h1>Tarifupdate: " << (report.trialRun() ? "Probelauf" : "Bericht über den Lauf")
      << "</h1>\n<p class=\"meta\">" << (report.trialRun() ? "Probelauf" : "Echter Lauf") << " vom " << Html(when)
      << " auf " << Html(report.computer()) << " · " << report.files().size()
      << (report.files().size() == 1 ? " Datei" : " Dateien") << " · " << report.warningCount()
      << (report.warningCount() == 1 ? " Warnung" : " Warnungen") << " · tarifupdate " << kVersion << "</p>\n";
  if (report.trialRun()) {
    out << "<p class=\"trial\">Probelauf: es wurde nichts gespeichert. Die Tabellen zeigen, was ein echter Lauf "
           "in den Datenbanken ändern würde."
        << (SeveralFilesForOneDatabase(report)
                ? " Jede Datei wurde auf den unveränderten Stand ihrer Datenbank probiert; wirklich eingespielt "
                  "bauen spätere Dateien auf den früheren auf."
                : "")
        << " " << kTrialRunSequences << "</p>\n";
  }
  if (report.endedByError()) {
    out << "<p class=\"error\">Ein Fehler hat den Lauf beendet: Laufzeitfehler " << report.errorNumber() << ": "
        << Html(report.errorText()) << "</p>\n";
  }

  out << "<section class=\"warnings\" id=\"warnungen\">\n<h2>Warnungen (" << report.warningCount() << ")</h2>\n";
  if (report.warningCount() == 0) {
    out << "<p class=\"none\">Keine Warnungen.</p>\n";
  } else {
    for (const FileReport& file : report.files()) {
      if (!file.warnings().empty()) WriteWarningList(out, file, true);
    }
  }
  out << "</section>\n";

  out << "<section id=\"uebersicht\">\n<h2>Übersicht</h2>\n";
  if (report.files().empty()) {
    out << "<p>Es wurde keine Tarifdatei eingespielt.</p>\n";
  } else {
    out << "<table class=\"summary\">\n<thead><tr><th>Nr.</th><th>Datenbank</th><th>Datei</th><th>Zeitraum</th>"
           "<th>Ergebnis</th><th>Tarife neu</th><th>Tarife geändert</th>"
           "<th>Behandlungen neu bewertet</th><th>Aufschläge in Euro</th><th>Warnungen</th>"
           "</tr></thead>\n<tbody>\n";
    size_t number = 0;
    for (const FileReport& file : report.files()) {
      ++number;
      out << "<tr><td class=\"n\"><a href=\"#datei-" << number << "\">" << number << "</a></td><td>"
          << HtmlPath(file.dbPath()) << "</td><td>" << Html(file.file()) << "</td><td>";
      if (file.hasPeriod()) out << GermanDate(file.validFrom()) << " – " << GermanDate(file.validEnd().addDays(-1));
      out << "</td><td>" << Html(OutcomeText(file)) << "</td><td class=\"n\">" << CountText(file, file.tarifeAdded())
          << "</td><td class=\"n\">" << CountText(file, file.tarifeUpdated()) << "</td><td class=\"n\">"
          << CountText(file, file.treatmentsRepriced()) << "</td><td class=\"n\">"
          << CountText(file, file.surcharges()) << "</td><td class=\"n\">" << file.warningCount()
          << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
  }
  out << "</section>\n";

  size_t number = 0;
  for (const FileReport& file : report.files()) WriteFileSection(out, file, ++number);
  out << "</body>\n</html>\n";
}

}  // namespace tu
