#include "calllog/call_log_survey.h"

#include "calllog/listed_calls.h"

namespace tarnwick {

CallLogSurvey SurveyCallLog(CallLog& log, const ListedCalls& listed) {
  CallLogSurvey survey;
  while (!log.AtEnd()) {
    const CallRecord record = log.ReadRecord();
    if (!LooksLikeACall(record) && survey.unlike_calls++ == 0) {
      survey.first_unlike_offset = (survey.nodes + survey.humans) * kCallRecordSize;
    }
    switch (Classify(record)) {
      case ListKind::Nodes: ++survey.nodes; break;
      case ListKind::Humans: ++survey.humans; break;
    }
    if (HiddenCall(record, listed)) ++survey.hidden;
  }
  survey.partial_bytes = log.PartialBytes();
  return survey;
}

}  // namespace tarnwick
