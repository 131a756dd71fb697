#pragma once

#include "duration_source.h"
#include "format_catalog.h"
#include "option_settings.h"
#include "workbench_ui.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The choices a user makes in the catalogue and the option window, written down in advance: the
// format code, the items picked (column name, item text) in order, the effect boxes ticked, and
// a range "HH:MM:SS-HH:MM:SS" (one file only).
struct TFormatScript {
    int Code = 0;
    std::vector<std::pair<std::string, std::string>> Picks;
    std::vector<TVideoEffect> Effects;
    std::string Range;
};

// Plays a TFormatScript through the catalogue and option window models as the windows would:
// select the entry, "下一步", picks (each a user's choice, refills included), effects, range,
// "确定". The command line and the tests use it as their catalogue.
class TScriptedCatalog {
public:
    explicit TScriptedCatalog(IDurationSource* durations = nullptr) : durations_(durations) {}

    // Runs the script for `request`. True when the option window confirmed and wrote the pending
    // settings. False with `error` set when the script does not fit the format (unknown code,
    // column or item; an effect or range the format or the add does not allow), or with
    // `message` set when the option window refused the values (its message box).
    bool Run(const TCatalogRequest& request, const TFormatScript& script, std::string& error,
             std::optional<TUserMessage>& message);

    TFormatCatalog& Catalog() { return catalog_; }

private:
    IDurationSource* durations_;
    TFormatCatalog catalog_;
};
