// Console messages that more than one test expects, written out by hand.

#pragma once

#include <cstring>
#include <string>

namespace tarnwick::by_hand {

// The message for a bulletin directory that cannot be written; `directory` as the run
// names it, with its separator.
inline std::string MsgNoPath(const std::string& directory) {
  return "The path " + directory +
         " cannot be located\r\n"
         "please check your command parameter and \r\n"
         "ensure that the directory exist and try again\r\n";
}

inline const std::string kNoLora =
    "LORA environment not found\r\n"
    "Please check to see that you have \r\n"
    "SET LORA=Drive\\path\r\n";

// The reasons that follow MsgNoLora: what to set.
inline const std::string kLoraNotSet =
    "tarnwick: LORA is not set: it names the BBS directory, e.g. LORA=/srv/bbs tarnwick\r\n";
inline const std::string kLoraEmpty =
    "tarnwick: LORA is empty: it names the BBS directory, e.g. LORA=/srv/bbs tarnwick\r\n";

inline const std::string kMsgNoCallLog = "The file LASTCALL.BBS could not be found\r\n";

// The line of reason that follows a message or report of the built program: the
// system's words for `error` on `subject`, as strerror gives them on the host.
inline std::string Reason(const std::string& subject, int error) {
  return "tarnwick: " + subject + ": " + std::strerror(error) + "\r\n";
}

// What lets `user` write the bulletin directory `directory` (no separator at its end),
// as a reason line gives it and --check beside "Writable".
inline std::string WriteCure(const std::string& user, const std::string& directory) {
  return "chown " + user + " " + directory + " && chmod u+rwx " + directory + ", or let a group of " + user +
         "'s write it";
}

// The reason for a bulletin directory that `user` may not write.
inline std::string NotWritableReason(const std::string& user, const std::string& directory) {
  return "tarnwick: " + directory + "/: Permission denied; " + user + " may not write it: " +
         WriteCure(user, directory) + "\r\n";
}

// The line of reason for an entry that is missing: the full name looked for, and where
// that name came from (" (from LORA)", " (line 2 of /bbs/tarnwick.cfg)").
inline std::string Missing(const std::string& path, const std::string& origin) {
  return "tarnwick: " + path + ": No such file or directory" + origin + "\r\n";
}

// What a root run says of a BBS home `home` (with its separator) of root's that others
// may write: the message, then why.
inline std::string RootsHomeOpenToOthers(const std::string& home) {
  return home + "TARNWICK.CFG not found or invalid\r\n"
         "tarnwick: " + home + ": a root run reads no directory that others may write; run it as the BBS's user "
         "(runuser -u bbs -- \xE2\x80\xA6) or give the directory to that user\r\n";
}

// The first line of every --check.
inline const std::string kCheckTitle = "Tarnwick v1.02 check: what a run would do; nothing is written\r\n";

// The lines of --check up to the bulletin directory's: the board's name as it shows it,
// the BBS home as it names it, with its separator at the end, and which calls are listed.
inline std::string CheckHead(const std::string& board_name, const std::string& home,
                             const std::string& calls_listed = "every call of the log") {
  return kCheckTitle +
         "Board name:          " + board_name + "\r\n"
         "BBS home:            " + home + " (from LORA)\r\n"
         "Settings:            " + home + "tarnwick.cfg\r\n"
         "Calls listed:        " + calls_listed + "\r\n";
}

// The last line of a --check that finds nothing a run would end at.
inline const std::string kCheckWouldWrite = "A run would write the six bulletins.\r\n";

}  // namespace tarnwick::by_hand
