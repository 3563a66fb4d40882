#include "run/run.h"

#include "bulletin/bulletin_pass.h"
#include "run/console.h"
#include "run/message_catalogue.h"
#include "base/run_end.h"
#include "run/settings.h"
#include "run/upper_text.h"

namespace tarnwick {
namespace {

void RunSequence(Platform& platform) {
  if (!platform.SharingAvailable()) ShowMessageAndExit(Message::MsgNoSharing);
  if (IsHelpRequest(platform.FirstArgument())) ShowMessageAndExit(Message::MsgUsage);
  const RunSettings settings = GatherSettings(platform);
  RunPass(platform, ListKind::Nodes, settings);
  RunPass(platform, ListKind::Humans, settings);
}

int ShowMessage(Console& console, const MessageExit& exit) {
  const MessageText text = CatalogueMessage(exit.message, exit.variable);
  if (text.color) console.SetColor(text.stream, *text.color);
  for (const std::string& line : text.lines) console.WriteLine(text.stream, line);
  return text.status;
}

}  // namespace

int Main(Platform& platform) {
  Console console(platform);
  int status = 0;
  try {
    RunSequence(platform);
  } catch (const MessageExit& exit) {
    status = ShowMessage(console, exit);
  } catch (const RuntimeErrorExit& error) {
    platform.WriteConsole(ConsoleStream::Output, RuntimeErrorReport(error));
    status = error.number;
  }
  console.RestoreNormalColor();
  return status;
}

}  // namespace tarnwick
