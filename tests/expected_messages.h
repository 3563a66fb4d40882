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

inline const std::string kMsgNoCallLog = "The file LASTCALL.BBS could not be found\r\n";

// The line of reason that follows a message or report of the built program: the
// system's words for `error` on `subject`, as strerror gives them on the host.
inline std::string Reason(const std::string& subject, int error) {
  return "tarnwick: " + subject + ": " + std::strerror(error) + "\r\n";
}

}  // namespace tarnwick::by_hand
