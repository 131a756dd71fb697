/*
 * Drives the format catalogue and option window models through a written script in the order a
 * user would: show the catalogue, pick the tab and entry, press next, then make picks, tick
 * effects, set the range and confirm. Every failure after the catalogue is shown cancels it before
 * returning, so a failed script leaves no catalogue open.
 */
#include "scripted_catalog.h"

bool TScriptedCatalog::Run(const TCatalogRequest& request, const TFormatScript& script,
                           std::string& error, std::optional<TUserMessage>& message) {
    error.clear();
    message.reset();
    int page = -1;
    const TCatalogEntry* entry = FindCatalogEntry(script.Code, &page);
    if (entry == nullptr) {
        error = "unknown format code " + std::to_string(script.Code) +
                "; `kaleondat-cli formats` lists the codes";
        return false;
    }
    catalog_.Show();
    catalog_.TabClick(page);
    // Entries are indexed within their tab, so the code is offset by the tab's Base; for a tab
    // with Base 100, code 103 selects index 3, its fourth entry.
    const int base = CatalogTabs()[static_cast<size_t>(page)].Base;
    catalog_.SelectEntry(page, script.Code - base);
    catalog_.Next();

    TOptionSettingsModel options(*request.Pending, durations_);
    options.Range().PrepareForAdd(request.SingleFile);
    options.Show({catalog_.FormatChoice(), request.SourceFile, request.OutputDir, {}});
    // Picks run in script order, one Pick call each as a user's clicks would; the first failure
    // stops the script with Pick's own error text.
    for (const auto& [column, item] : script.Picks) {
        const TPickResult picked = options.Pick(column, item);
        if (!picked.Ok) {
            error = picked.Error;
            catalog_.Cancel();
            return false;
        }
    }
    for (TVideoEffect effect : script.Effects) {
        if (!options.SetEffect(effect, true)) {
            error = "the effect '" + std::string(VideoEffectFilter(effect)) +
                    "' is not available for an audio format";
            catalog_.Cancel();
            return false;
        }
    }
    if (!script.Range.empty()) {
        if (!request.SingleFile) {
            error = "a range can only be given when one file is added";
            catalog_.Cancel();
            return false;
        }
        TTimeFields start, stop;
        if (!TTrimRange::ParseRangeText(script.Range, start, stop)) {
            error = "the range '" + script.Range + "' is not of the form HH:MM:SS-HH:MM:SS";
            catalog_.Cancel();
            return false;
        }
        options.Range().SetAllowed(true);
        options.Range().Start = start;
        options.Range().Stop = stop;
    }
    // A returned message means the window refused the values, so the pending settings are not
    // confirmed and the catalogue is cancelled.
    message = options.ConfirmOptions();
    if (message) {
        catalog_.Cancel();
        return false;
    }
    catalog_.OptionsConfirmed();
    return true;
}
