#include "run/reason_line.h"

#include "base/shown_name.h"

namespace tarnwick {
namespace {

// What a sysop types to set LORA, on this system.
std::string_view LoraExample(Process& platform) {
  return platform.DirectorySeparator() == '\\' ? "set LORA=C:\\BBS" : "LORA=/srv/bbs tarnwick";
}

// What each of the program's own causes says: a new cause fails to compile here until
// it has its words.
std::string_view OwnCauseWords(OwnCause cause) {
  switch (cause) {
    case kLockStillHeld: return "held by another run all the wait";
    case kCauseRecordCutShort: return "a call record could not be read whole";
    case kCauseOutOfMemory: return "out of memory";
    case kNotARegularFile: return "not a regular file, left as it is";
    case kFileTooLarge: return "larger than any bulletin";
    case kLockFileNotRegular: return "not a lock file of this program (not a regular file); remove it";
    case kLockFileLinked: return "not a lock file of this program (more than one link); remove it";
    case kLockFileNotEmpty: return "not a lock file of this program (not empty); remove it";
    // Followed by this system's example.
    case kCauseLoraNotSet:
    case kCauseLoraEmpty: return "it names the BBS directory, e.g. ";
    case kCauseConfigUtf16: return "saved as UTF-16; save it as plain text (UTF-8 or code page 437)";
    case kCauseNoLine2: return "has no line 2, which names the bulletin directory";
    case kCauseEmptyLine2: return "line 2 is empty; it names the bulletin directory";
    case kCauseLine2TooLong: return "line 2 is longer than 4096 bytes; it names the bulletin directory";
    case kCauseNulInLine2: return "line 2 holds a NUL byte, which no directory name has";
    case kCauseBadCalls: return "calls must be a whole number from 1 to 9999";
    case kCauseCallsTwice: return "calls is set a second time; keep one calls line";
    case kCauseHideWithoutName: return "hide must name a caller, as the call log holds the name";
    case kCauseHideNameTooLong: return "hide names no caller: a name in the call log has at most 35 bytes";
    case kCauseTooManyHidden: return "hide may be given at most 32 times";
    case kCauseDeviceName: return "the name of a device, which Windows keeps with or without an extension";
    case kCauseNulName: return "the name of the null device, which Windows keeps";
    case kCauseNameEndsInDotOrSpace: return "ends in a dot or a space, which Windows drops from names";
    case kCauseOutputIsInput: return "a file to be shown, which the output would replace";
    case kCauseRootsOpenToOthers:
      return "a root run reads no directory that others may write; run it as the BBS's user "
             "(runuser -u bbs -- \xE2\x80\xA6) or give the directory to that user";
  }
  return {};
}

// The reason line of an own cause about `subject`; LORA's are about the variable itself,
// and end with what to set it to on this system.
std::string OwnCauseReason(Process& platform, std::string_view subject, OwnCause cause) {
  const std::string words(OwnCauseWords(cause));
  if (cause == kCauseLoraNotSet) return ReasonLine(platform, "LORA is not set", words + std::string(LoraExample(platform)));
  if (cause == kCauseLoraEmpty) return ReasonLine(platform, "LORA is empty", words + std::string(LoraExample(platform)));
  return ReasonLine(platform, subject, words);
}

// A directory as a sysop wrote it: without the separator the run put at its end.
std::string_view AsWritten(Process& platform, std::string_view directory) {
  if (directory.size() > 1 && directory.back() == platform.DirectorySeparator()) directory.remove_suffix(1);
  return directory;
}

// set LORA="C:\BBS" keeps the quotes, which no directory name has.
constexpr std::string_view kLoraQuotesCure = "; the quotes are part of LORA's value: set it without them";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool StartsWithDrive(std::string_view name) { return name.size() >= 2 && IsLetter(name[0]) && name[1] == ':'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

// What LORA may hold that no directory's name does, when what it names is missing: the
// cure, after "; ", or nothing.
std::string LoraCure(Process& platform, std::string_view lora) {
  if (lora.empty()) return {};
  if (lora.find('"') != std::string_view::npos || IsQuote(lora.front()) || IsQuote(lora.back())) {
    return std::string(kLoraQuotesCure);
  }
  if (IsBlank(lora.front())) return "; LORA starts with a space: set it without";
  if (IsBlank(lora.back())) {
    // cmd keeps every character up to the &&.
    if (platform.DirectorySeparator() == '\\') {
      return "; LORA ends with a space, as set LORA=C:\\BBS && \xE2\x80\xA6 leaves one: "
             "set it without (set \"LORA=C:\\BBS\" && \xE2\x80\xA6)";
    }
    return "; LORA ends with a space: set it without";
  }
  return {};
}

// Whether `name` is a whole path on this system, not one taken from where the run starts.
bool IsWholePath(Process& platform, std::string_view name) {
  if (platform.DirectorySeparator() == '/') return name.starts_with('/');
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  return (StartsWithDrive(name) && name.size() >= 3 && separator(name[2])) || (!name.empty() && separator(name[0]));
}

// What line 2 may hold that names no directory here, when the directory is missing: the
// cure, after "; ", or nothing.
std::string Line2Cure(Process& platform, std::string_view line2) {
  if (line2.empty()) return {};
  if (IsQuote(line2.front()) || IsQuote(line2.back())) return "; the quotes are part of line 2: write the path without them";
  if (IsBlank(line2.front())) return "; line 2 starts with a space: remove it";
  if (IsBlank(line2.back())) return "; line 2 ends with a space: remove it";
  if (platform.DirectorySeparator() == '/' && (StartsWithDrive(line2) || line2.starts_with("\\\\"))) {
    return "; line 2 is a Windows path, which names nothing here: write this system's path, e.g. /srv/bbs/txt";
  }
  if (!IsWholePath(platform, line2)) {
    return "; line 2 is relative to the directory the run starts in: write the whole path";
  }
  return {};
}

// Where a missing entry's name came from, so that a sysop knows what to correct.
std::string Origin(Process& platform, const MessageExit& exit, const RunSettings& settings) {
  switch (exit.message) {
    case Message::MsgNoConfig:
    case Message::MsgNoCallLog: return " (from LORA)";
    case Message::MsgNoPath:
      if (exit.subject == settings.OutputDir && !settings.ConfigFile.empty()) {
        return " (line 2 of " + ShownName(settings.ConfigFile, platform.SystemNameEncoding()) + ")";
      }
      return {};
    // Named by no entry of the system's.
    case Message::MsgUsage:
    case Message::MsgVersion:
    case Message::MsgNoSharing:
    case Message::MsgNoLora:
    case Message::MsgLockBusy: return {};
  }
  return {};
}

}  // namespace

std::string ReasonLine(Process& platform, std::string_view subject, std::string_view reason) {
  return "tarnwick: " + ShownName(subject, platform.SystemNameEncoding()) + ": " + std::string(reason) + "\r\n";
}

std::string MessageReason(Process& platform, const MessageExit& exit, const RunSettings& settings) {
  if (exit.cause == 0) return {};
  if (IsOwnCause(exit.cause)) return OwnCauseReason(platform, exit.subject, static_cast<OwnCause>(exit.cause));
  // As the lock file is: the system's word for it (an invalid argument) says nothing.
  if (exit.message == Message::MsgNoCallLog && platform.MeansNotARegularFile(exit.cause)) {
    return ReasonLine(platform, exit.subject, "not a call log (not a regular file)");
  }
  std::string reason = platform.ErrorText(exit.cause);
  if (platform.MeansMissing(exit.cause)) {
    reason += Origin(platform, exit, settings);
    if (exit.message == Message::MsgNoConfig) reason += LoraCure(platform, AsWritten(platform, exit.variable));
    if (exit.message == Message::MsgNoPath && exit.subject == settings.OutputDir && !settings.ConfigFile.empty()) {
      reason += Line2Cure(platform, AsWritten(platform, settings.OutputDir));
    }
  } else if (exit.message == Message::MsgNoPath && exit.subject == exit.variable && platform.MeansNoPermission(exit.cause)) {
    reason += "; " + ShownName(platform.UserName(), platform.SystemNameEncoding()) + " may not write it: " +
              WriteCure(platform, exit.subject);
  } else if (exit.message == Message::MsgNoConfig && exit.variable.find('"') != std::string::npos) {
    reason += kLoraQuotesCure;
  }
  return ReasonLine(platform, exit.subject, reason);
}

std::string WriteCure(Process& platform, std::string_view directory) {
  const NameEncoding encoding = platform.SystemNameEncoding();
  const std::string user = ShownName(platform.UserName(), encoding);
  const std::string shown = ShownName(AsWritten(platform, directory), encoding);
  if (platform.DirectorySeparator() == '\\') return "icacls " + shown + " /grant " + user + ":M";
  return "chown " + user + " " + shown + " && chmod u+rwx " + shown + ", or let a group of " + user + "'s write it";
}

std::string RuntimeErrorReason(Process& platform, const RuntimeErrorExit& error) {
  const std::string subject = error.operation + " " + error.file;
  if (IsOwnCause(error.cause)) return OwnCauseReason(platform, subject, static_cast<OwnCause>(error.cause));
  return ReasonLine(platform, subject, platform.ErrorText(error.cause == 0 ? error.number : error.cause));
}

}  // namespace tarnwick
