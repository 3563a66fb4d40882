#pragma once

namespace tarnwick {

/// The two console streams: messages go to Error, the usage screen and the
/// run-time error report to Output.
enum class ConsoleStream { Output, Error };

}  // namespace tarnwick
