#pragma once

#include <string>
#include <vector>

#include "base/shown_name.h"
#include "run/check.h"

namespace tarnwick {

/// The lines, without their line ends, in which `tarnwick --check` tells a person what
/// it found; the message a run would end with follows them as a run prints it.
/// Names are shown as `encoding` writes them (ShownName).
std::vector<std::string> CheckReportLines(const CheckFindings& findings, NameEncoding encoding);

}  // namespace tarnwick
