#include "import/report_json.h"

#include <ostream>
#include <string_view>

#include "base/utf8.h"
#include "base/version.h"
#include "import/report_text.h"

namespace tu {

namespace {

// The length of the UTF-8 sequence that starts at text[i] (1 for ASCII); 0
// when the bytes there are no valid UTF-8 or a C1 control.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size() || !IsValidUtf8(text.substr(i, length))) return 0;
  if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;  // U+0080..U+009F
  return length;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8Length(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (length == 0) {
      out += "\\ufffd";
    } else {
      out.append(text, i, length);
    }
    i += length > 0 ? length : 1;
  }
  return out + "\"";
}

// Money as a JSON number with its four decimals: 12.5000, -3.2500.
std::string JsonMoney(Money value) {
  const bool negative = value.units < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.units) : static_cast<uint64_t>(value.units);
  std::string fraction = std::to_string(magnitude % Money::kScale);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / Money::kScale) + "." + fraction;
}

template <typename T, typename Format>
std::string JsonOptional(const std::optional<T>& value, Format format) {
  return value ? format(*value) : std::string("null");
}

std::string JsonDate(Date date) { return Json(date.iso()); }

void WriteJsonFile(std::ostream& out, const FileReport& file) {
  // "stored" first: a file not stored lists only what was tried.
  out << "    {\n      \"stored\": " << (file.outcome() == Outcome::committed ? "true" : "false")
      << ",\n      \"database\": " << Json(file.dbPath()) << ",\n      \"file\": " << Json(file.file())
      << ",\n      \"outcome\": \"" << OutcomeName(file.outcome())
      << "\",\n      \"outcomeText\": " << Json(OutcomeText(file)) << ",\n      \"period\": ";
  if (file.hasPeriod()) {
    out << "{\"from\": " << JsonDate(file.validFrom()) << ", \"to\": " << JsonDate(file.validEnd().addDays(-1)) << "}";
  } else {
    out << "null";
  }
  out << ",\n      \"error\": ";
  if (file.outcome() == Outcome::failed) {
    out << "{\"number\": " << file.errorNumber() << ", \"description\": " << Json(file.errorText())
        << ", \"line\": " << (file.errorLine() > 0 ? std::to_string(file.errorLine()) : "null") << "}";
  } else {
    out << "null";
  }
  out << ",\n      \"housekeeping\": [";
  const char* separator = "\n";
  for (const Housekeeping& step : file.housekeepingSteps()) {
    out << separator << "        {\"statement\": " << (step.statement.empty() ? "null" : Json(step.statement))
        << ", \"description\": " << Json(step.description) << ", \"rows\": " << step.rows << "}";
    separator = ",\n";
  }
  out << (file.housekeepingSteps().empty() ? "" : "\n      ")
      << "],\n      \"surchargesConverted\": " << file.surcharges() << ",\n      \"tarife\": [";
  separator = "\n";
  for (const TarifeChange& t : file.tarife()) {
    out << separator << "        {\"change\": \"" << (t.added ? "added" : "updated") << "\", \"kasseNr\": " << t.kasseNr
        << ", \"kuerzel\": " << Json(file.kuerzel(t.kasseNr)) << ", \"leistungNr\": " << t.leistungNr
        << ", \"giltAb\": " << JsonDate(t.giltAb) << ", \"old\": ";
    if (t.added) {
      out << "null";
    } else {
      out << "{\"kassepreis\": " << JsonOptional(t.oldKassepreis, JsonMoney)
          << ", \"privatpreis\": " << JsonOptional(t.oldPrivatpreis, JsonMoney)
          << ", \"mischleistung\": " << JsonOptional(t.oldMischleistung, [](int64_t v) { return std::to_string(v); })
          << "}";
    }
    out << ", \"new\": {\"kassepreis\": " << JsonMoney(t.kassepreis)
        << ", \"privatpreis\": " << JsonMoney(t.privatpreis) << ", \"mischleistung\": " << t.mischleistung << "}}";
    separator = ",\n";
  }
  out << (file.tarife().empty() ? "" : "\n      ") << "],\n      \"repricings\": [";
  separator = "\n";
  for (const Repricing& r : file.repricings()) {
    out << separator << "        {\"kasseNr\": " << r.kasseNr << ", \"kuerzel\": " << Json(file.kuerzel(r.kasseNr))
        << ", \"leistungNr\": " << r.leistungNr << ", \"from\": " << JsonDate(r.from)
        << ", \"to\": " << JsonDate(r.end.addDays(-1)) << ", \"treatments\": " << r.treatments
        << ", \"failedWith\": " << (r.failedWith ? std::to_string(r.failedWith) : "null") << "}";
    separator = ",\n";
  }
  out << (file.repricings().empty() ? "" : "\n      ") << "],\n      \"warnings\": [";
  separator = "\n";
  for (const Warning& w : file.warnings()) {
    out << separator << "        {\"line\": " << (w.line > 0 ? std::to_string(w.line) : "null") << ", \"kind\": \""
        << KindName(w.kind) << "\", \"text\": " << Json(w.text) << "}";
    separator = ",\n";
  }
  out << (file.warnings().empty() ? "" : "\n      ") << "],\n      \"warningCount\": " << file.warningCount()
      << "\n    }";
}

}  // namespace

void WriteJsonReport(const ChangeReport& report, std::ostream& out) {
  out << "{\n  \"program\": \"tarifupdate\",\n  \"version\": " << Json(kVersion)
      << ",\n  \"started\": " << Json(report.started()) << ",\n  \"computer\": " << Json(report.computer())
      << ",\n  \"trialRun\": " << (report.trialRun() ? "true" : "false")
      << ",\n  \"trialRunNote\": " << (report.trialRun() ? Json(kTrialRunSequences) : "null") << ",\n  \"error\": ";
  if (report.endedByError()) {
    out << "{\"number\": " << report.errorNumber() << ", \"description\": " << Json(report.errorText()) << "}";
  } else {
    out << "null";
  }
  out << ",\n  \"warnings\": " << report.warningCount() << ",\n  \"files\": [";
  const char* separator = "\n";
  for (const FileReport& file : report.files()) {
    out << separator;
    WriteJsonFile(out, file);
    separator = ",\n";
  }
  out << (report.files().empty() ? "" : "\n  ") << "]\n}\n";
}

}  // namespace tu
