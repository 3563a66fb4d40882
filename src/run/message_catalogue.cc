#include "run/message_catalogue.h"

#include <cstdio>
#include <iterator>

#include "base/version.h"
#include "bulletin/bulletin_table.h"

namespace tarnwick {

namespace {

// Every format by its words, in the order of kBulletinFormats: "A, B and C".
std::string FormatsInWords() {
  std::string words;
  for (std::size_t i = 0; i < std::size(kBulletinFormats); ++i) {
    if (i != 0) words += i + 1 == std::size(kBulletinFormats) ? " and " : ", ";
    words += FormatWords(kBulletinFormats[i]);
  }
  return words;
}

}  // namespace

MessageText CatalogueMessage(Message message, std::string_view variable, NameEncoding encoding) {
  const std::string var = ShownName(variable, encoding);
  switch (message) {
    case Message::MsgUsage: {
      MessageText usage{ConsoleStream::Output, std::nullopt, 0,
                        {std::string(kVersionTitle) + " - last-call bulletins for the BBS",
                         "Reads the BBS call log LASTCALL.BBS and writes bulletin screens of the last",
                         "calls: mail-system calls and human callers, in " + FormatsInWords() + ".",
                         "",
                         "Usage: tarnwick            write the bulletins",
                         "       tarnwick --check    say what a run would read and do; write nothing",
                         "       tarnwick --help     show this screen (also -h, /?, ?, HELP and -?)",
                         "       tarnwick --version  show the version",
                         "",
                         "Set-up: the environment variable LORA names the BBS home directory, which",
                         "holds LASTCALL.BBS and TARNWICK.CFG. Line 1 of TARNWICK.CFG is the BBS name",
                         "shown in the titles, in code page 437 (UTF-8 is converted to it); line 2 is",
                         "the directory that receives the bulletins:"}};
      for (const BulletinList& list : kBulletinLists) {
        std::string line;
        for (const Bulletin& bulletin : kBulletins) {
          if (bulletin.list == list.list) line.append("  ").append(bulletin.file_name);
        }
        usage.lines.push_back(line.append("   ").append(list.words));
      }
      usage.lines.insert(usage.lines.end(),
                         {"Later lines may be settings: \"calls = 20\" lists the newest 20 calls of",
                          "each list, \"hide = NAME\" leaves out the calls of that name (up to 32).",
                          "Run as root, it first becomes the user who owns the BBS home directory.", "",
                          "Exit status: 0 when the bulletins are written, after this screen, or when",
                          "--check finds that a run would write them; 1 after a message; the error",
                          "number after a run-time error report."});
      return usage;
    }
    case Message::MsgVersion:
      return {ConsoleStream::Output, std::nullopt, 0, {std::string(kVersionTitle)}};
    case Message::MsgNoSharing:
      return {ConsoleStream::Error, std::nullopt, 1,
              {"Your system does not seem to have", "file sharing capabilities.",
               "TARNWICK requires Files sharing capabilities", "to safely run.",
               "If you are running in DOS install SHARE.EXE",
               "If you are running in Windows check Vshare",
               "If you are running in OS/2 VDM check FCB",
               "you should not get this message in a OS/2 session not VDM"}};
    case Message::MsgNoLora:
      return {ConsoleStream::Error, std::nullopt, 1,
              {"LORA environment not found", "Please check to see that you have ",
               "SET LORA=Drive\\path"}};
    case Message::MsgNoConfig:
      return {ConsoleStream::Error, std::nullopt, 1, {var + "TARNWICK.CFG not found or invalid"}};
    case Message::MsgNoPath:
      return {ConsoleStream::Error, PcColor::LightGrey, 1,
              {"The path " + var + " cannot be located", "please check your command parameter and ",
               "ensure that the directory exist and try again"}};
    case Message::MsgNoCallLog:
      return {ConsoleStream::Error, PcColor::LightCyan, 1, {"The file LASTCALL.BBS could not be found"}};
    case Message::MsgLockBusy:
      return {ConsoleStream::Error, PcColor::LightGrey, 1,
              {"The path " + var + " is locked by another run",
               "that did not end within a minute; no bulletin was written"}};
  }
  return {ConsoleStream::Error, std::nullopt, 1, {}};
}

std::string RuntimeErrorReport(const RuntimeErrorExit& error, NameEncoding encoding) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", error.number);
  return "Runtime error " + std::string(number) + " at " + error.operation + " " + ShownName(error.file, encoding) +
         ".\r\n";
}

}  // namespace tarnwick
