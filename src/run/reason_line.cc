#include "run/reason_line.h"

#include "base/shown_name.h"

namespace tarnwick {
namespace {

// What a sysop types to set LORA, on this system.
std::string_view LoraExample(Platform& platform) {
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
std::string OwnCauseReason(Platform& platform, std::string_view subject, OwnCause cause) {
  const std::string words(OwnCauseWords(cause));
  if (cause == kCauseLoraNotSet) return ReasonLine(platform, "LORA is not set", words + std::string(LoraExample(platform)));
  if (cause == kCauseLoraEmpty) return ReasonLine(platform, "LORA is empty", words + std::string(LoraExample(platform)));
  return ReasonLine(platform, subject, words);
}

// Where a missing entry's name came from, so that a sysop knows what to correct.
std::string Origin(Platform& platform, const MessageExit& exit, const RunSettings& settings) {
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

std::string ReasonLine(Platform& platform, std::string_view subject, std::string_view reason) {
  return "tarnwick: " + ShownName(subject, platform.SystemNameEncoding()) + ": " + std::string(reason) + "\r\n";
}

std::string MessageReason(Platform& platform, const MessageExit& exit, const RunSettings& settings) {
  if (exit.cause == 0) return {};
  if (IsOwnCause(exit.cause)) return OwnCauseReason(platform, exit.subject, static_cast<OwnCause>(exit.cause));
  // As the lock file is: the system's word for it (an invalid argument) says nothing.
  if (exit.message == Message::MsgNoCallLog && platform.MeansNotARegularFile(exit.cause)) {
    return ReasonLine(platform, exit.subject, "not a call log (not a regular file)");
  }
  std::string reason = platform.ErrorText(exit.cause);
  if (platform.MeansMissing(exit.cause)) reason += Origin(platform, exit, settings);
  // set LORA="C:\BBS" keeps the quotes, which no directory name has.
  if (exit.message == Message::MsgNoConfig && exit.variable.find('"') != std::string::npos) {
    reason += "; the quotes are part of LORA's value: set it without them";
  }
  return ReasonLine(platform, exit.subject, reason);
}

std::string RuntimeErrorReason(Platform& platform, const RuntimeErrorExit& error) {
  const std::string subject = error.operation + " " + error.file;
  if (IsOwnCause(error.cause)) return OwnCauseReason(platform, subject, static_cast<OwnCause>(error.cause));
  return ReasonLine(platform, subject, platform.ErrorText(error.cause == 0 ? error.number : error.cause));
}

}  // namespace tarnwick
