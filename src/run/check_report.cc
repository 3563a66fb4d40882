#include "run/check_report.h"

#include <cstdint>
#include <iterator>

#include "base/code_page_437.h"
#include "base/shown_name.h"
#include "base/version.h"
#include "bulletin/bulletin_table.h"
#include "run/reason_line.h"
#include "run/setting_line.h"

namespace tarnwick {
namespace {

// The labels line up, so that the values read as a column.
constexpr std::size_t kValueColumn = 21;

// Pads the label and its colon to 21 columns: "Lock:" is 5 long and gets 16 spaces. An empty label
// gets no colon and 21 spaces, which makes a line that continues the value above it. A label that
// fills the column still gets one space, and the test before the subtraction keeps the unsigned
// difference from wrapping.
std::string Line(std::string_view label, std::string_view value) {
  std::string line(label);
  if (!label.empty()) line += ':';
  line.append(line.size() < kValueColumn ? kValueColumn - line.size() : 1, ' ');
  return line + std::string(value);
}

// "1 human caller", "2 human callers".
std::string Count(std::uint64_t n, std::string_view one, std::string_view many) {
  // Only 1 takes the singular, so an empty log reads "0 whole records".
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A note in brackets, appended rather than "(" + text: GCC 12's optimiser warns of an overlap
// that cannot happen in that form (-Wrestrict).
std::string InBrackets(const std::string& text) {
  std::string note(1, '(');
  note += text;
  note += ')';
  return note;
}

// The name in the glyphs a caller's PC screen shows for its bytes.
std::string AsShown(const ShortText& name) {
  std::string shown;
  // Where char is signed, a byte from 0x80 up would be negative without the cast.
  for (const char c : name.View()) shown += Cp437Glyph(static_cast<unsigned char>(c));
  return shown;
}

// What the bulletins make of line 1 that a sysop would not see coming.
void AddBoardNameNotes(const RunSettings& settings, std::vector<std::string>& lines) {
  if (settings.BbsNameReplaced != 0) {
    lines.push_back(Line("", InBrackets(Count(settings.BbsNameReplaced, "character", "characters") +
                                        " code page 437 lacks, shown as its closest")));
  }
  const std::size_t length = settings.BbsName.View().size();
  if (length > LongestWholeBoardName()) {
    lines.push_back(Line("", InBrackets(std::to_string(length) + " characters: the titles cut a name longer than " +
                                        std::to_string(LongestWholeBoardName()))));
  }
}

void AddDirectoryLines(const CheckFindings& findings, Process& process, std::vector<std::string>& lines) {
  const NameEncoding encoding = process.SystemNameEncoding();
  const std::string directory = ShownName(findings.settings.OutputDir, encoding);
  if (!findings.directory_opened) {
    lines.push_back(Line("Bulletin directory", directory + " (line 2), which cannot be opened"));
    return;
  }
  lines.push_back(Line("Bulletin directory", directory + " (line 2)"));
  if (!findings.runs_as.empty() && !findings.runs_as_home_owner) {
    lines.push_back(Line("Runs as", ShownName(findings.runs_as, encoding) + ", the owner of the bulletin directory"));
  }
  lines.push_back(Line("Writable", findings.writable_error == 0 ? "yes, by this user" : "no, not by this user"));
  if (process.MeansNoPermission(findings.writable_error)) {
    lines.push_back(Line("", InBrackets(WriteCure(process, findings.settings.OutputDir))));
  }
  if (findings.lock_error != 0) {
    lines.push_back(Line("Lock", "its file cannot be opened"));
    return;
  }
  switch (findings.lock) {
    case LockProbe::Free: lines.push_back(Line("Lock", "free: no other run holds it")); break;
    case LockProbe::Held:
      lines.push_back(Line("Lock", "held by another run now; a run would wait up to a minute for it"));
      break;
    case LockProbe::NotOffered:
      lines.push_back(Line("Lock", "none: the file system offers no locks, a run goes on without one"));
      break;
  }
}

// "line 4", "lines 4-5", "lines 3, 5-7": the lines as runs of neighbours.
std::string LinesNamed(const std::vector<int>& numbers) {
  std::string text = numbers.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (i != 0) text += ", ";
    text += std::to_string(numbers[i]);
    if (last != i) {
      text += '-';
      text += std::to_string(numbers[last]);
    }
    i = last + 1;
  }
  return text;
}

void AddSettingLines(const CheckFindings& findings, std::vector<std::string>& lines) {
  const RunSettings& settings = findings.settings;
  lines.push_back(Line("Calls listed", settings.Listed.newest == 0
                                           ? "every call of the log"
                                           : "the newest " + std::to_string(settings.Listed.newest) +
                                                 " of each list (line " + std::to_string(settings.Lines.calls) + ")"));
  if (!settings.Lines.hide.empty()) {
    std::string hidden = Count(settings.Lines.hide.size(), "name", "names") + " (" + LinesNamed(settings.Lines.hide) + ")";
    if (findings.log_read) hidden += ", " + Count(findings.survey.hidden, "call", "calls") + " of this log";
    lines.push_back(Line("Hidden", hidden));
  }
  std::string known;
  for (const NamedSetting& setting : kSettings) known += (known.empty() ? "" : ", ") + std::string(setting.name);
  for (const SettingLines::Unknown& unknown : settings.Lines.unknown) {
    lines.push_back(Line("Line " + std::to_string(unknown.line), "\"" + unknown.name + "\" is no setting (" + known + "); ignored"));
  }
}

void AddCallLogLines(const CheckFindings& findings, NameEncoding encoding, std::vector<std::string>& lines) {
  const std::string log = ShownName(findings.log_path, encoding);
  if (!findings.log_read) {
    lines.push_back(Line("Call log", log + ", which cannot be read"));
    return;
  }
  const CallLogSurvey& survey = findings.survey;
  const std::uint64_t records = survey.nodes + survey.humans;
  lines.push_back(Line("Call log", log));
  lines.push_back(Line("Calls", Count(records, "whole record", "whole records") + " of 86 bytes: " +
                                    Count(survey.nodes, "mail-system call", "mail-system calls") + ", " +
                                    Count(survey.humans, "human caller", "human callers")));
  lines.push_back(Line("Partial record", survey.partial_bytes == 0
                                             ? "none"
                                             : Count(survey.partial_bytes, "byte", "bytes") +
                                                   " after the last whole record, left for the next run"));
  if (survey.Unlike().Most()) {
    lines.push_back(Line("Warning", std::to_string(survey.unlike_calls) + " of " + std::to_string(records) +
                                        " records do not look like this BBS's calls"));
    lines.push_back(Line("", "(the first at byte " + std::to_string(survey.first_unlike_offset) +
                                 "): their log-on and log-off are no"));
    lines.push_back(Line("", "times of day such as 12:34, or their names hold control"));
    lines.push_back(Line("", "bytes. Is this the BBS's own call log of 86-byte records?"));
  }
}

}  // namespace

CheckReport CheckReportOf(const CheckFindings& findings, Process& process) {
  const NameEncoding encoding = process.SystemNameEncoding();
  CheckReport report{{std::string(kVersionTitle) + " check: what a run would do; nothing is written"}, {}};
  std::vector<std::string>& lines = report.lines;
  if (findings.settings_read) {
    const RunSettings& settings = findings.settings;
    report.text_line = lines.size();
    lines.push_back(Line("Board name", settings.BbsName.Empty() ? "none (line 1 is empty)" : AsShown(settings.BbsName)));
    AddBoardNameNotes(settings, lines);
    lines.push_back(Line("BBS home", ShownName(settings.LoraDir, encoding) + " (from LORA)"));
    if (!findings.runs_as.empty() && findings.runs_as_home_owner) {
      lines.push_back(Line("Runs as", ShownName(findings.runs_as, encoding) + ", the owner of the BBS home"));
    }
    lines.push_back(Line("Settings", ShownName(settings.ConfigFile, encoding)));
    AddSettingLines(findings, lines);
    AddDirectoryLines(findings, process, lines);
    AddCallLogLines(findings, encoding, lines);
  }
  static_assert(std::size(kBulletins) == 6, "the last line counts the bulletins in words");
  lines.push_back(findings.RunWouldWrite() ? "A run would write the six bulletins."
                                           : "A run would end with this:");
  return report;
}

}  // namespace tarnwick
