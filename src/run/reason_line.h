#pragma once

#include <string>
#include <string_view>

#include "base/run_end.h"
#include "base/run_settings.h"
#include "platform/platform.h"

namespace tarnwick {

/// The line on standard error that says why, "tarnwick: <subject>: <reason>" and its
/// line end: the specified messages and reports keep their bytes, and a log that keeps
/// only standard error still shows the cause. The subject (a path, as given) is shown
/// as the viewer shows names, so that no byte of it acts on a terminal.
std::string ReasonLine(Process& platform, std::string_view subject, std::string_view reason);

/// The reason that follows a catalogue message, empty when there is none to give (a
/// usage screen). `settings` are what the run had gathered when it ended, empty before.
std::string MessageReason(Process& platform, const MessageExit& exit, const RunSettings& settings);

/// What lets this user write `directory`: the command, with the user and the directory
/// shown safely ("chown bbs /srv/bbs/txt && chmod u+rwx /srv/bbs/txt, or let a group of
/// bbs's write it").
std::string WriteCure(Process& platform, std::string_view directory);

/// The reason that follows a run-time error report.
std::string RuntimeErrorReason(Process& platform, const RuntimeErrorExit& error);

}  // namespace tarnwick
