#pragma once

#include "base/run_settings.h"
#include "calllog/call_record.h"

namespace tarnwick {

/// Whether `record` is of `list` and has a place there: its name is none of the hidden
/// ones. The cut to the newest calls comes after this.
bool ListedIn(const CallRecord& record, ListKind list, const ListedCalls& listed);

/// Whether the record's whole name is one of `listed.hidden`, letters of ASCII in any case.
bool HiddenCall(const CallRecord& record, const ListedCalls& listed);

}  // namespace tarnwick
