#pragma once

// The engine's option records as JSON, the one form in which they leave the process: the saved
// queue, the batch manifest of the scheduler verbs and the pipe to a worker process all carry
// them this way, so a record written by one is read by the others. Every field travels; a field
// missing from the JSON keeps the record's default, a field of the wrong type is an error.

#include "engine_records.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

nlohmann::json RecordToJson(const TInputOptions& record);
nlohmann::json RecordToJson(const TOutputOptions& record);

// False with the reason in `error` (naming the field) when `json` is not an object or a field has
// the wrong type; `record` is then left partly filled and must not be used.
bool RecordFromJson(const nlohmann::json& json, TInputOptions& record, std::string& error);
bool RecordFromJson(const nlohmann::json& json, TOutputOptions& record, std::string& error);
