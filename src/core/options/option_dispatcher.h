#pragma once

// The job's option dispatcher: one option by name and value, both text. Names are matched
// exactly. Options of the table write the pending state (or ask the job); every other name goes
// to the generic option setter, whose result is ignored: an option nobody knows has no effect.
// A bad value raises FFmpegException with the message the user sees.

#include "option_job.h"
#include "option_state.h"

#include <string>

void SetOption(TOptionState& state, IOptionJob& job, const std::string& name,
               const std::string& value);

// True when the dispatcher's own table has this name (the rest goes to the generic setter).
bool IsTableOption(const std::string& name);
