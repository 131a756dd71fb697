#pragma once

#include "duration_source.h"
#include "option_column.h"
#include "pending_output_settings.h"
#include "preset_table.h"
#include "trim_range.h"
#include "user_message.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One drop-down list of the option window: its items, the selected index (-1: none) and
// whether the user can change it.
struct TOptionList {
    std::vector<std::string> Items;
    int ItemIndex = -1;
    bool Enabled = true;

    // The selected item's text; empty when nothing is selected.
    std::string Text() const;
    // Position of the item with exactly this text, or -1.
    int IndexOf(std::string_view item) const;
};

// The three video effect tick boxes, in the order their filters join the chain.
enum TVideoEffect { veHFlip, veVFlip, veNegate };
constexpr int kVideoEffectCount = 3;

// Caption of the effect's tick box ("视频图像水平翻转") and its filter name ("hflip").
std::string_view VideoEffectCaption(TVideoEffect effect);
std::string_view VideoEffectFilter(TVideoEffect effect);
// The effect with this filter name or tick box caption.
std::optional<TVideoEffect> VideoEffectByName(std::string_view name);

// What the option window reads from the main window when it opens.
struct TOptionContext {
    int FormatChoice = 0;
    std::string SourceFile;
    std::string OutputDir;
    // The file last chosen in the dialog for adding one file, whose length presets the range;
    // empty means SourceFile.
    std::string RangeSourceFile;
};

// Outcome of a choice made by name (a command line's "COLUMN=ITEM").
struct TPickResult {
    bool Ok = false;
    std::string Error; // English, for a usage message; lists the valid names
};

// The option settings window as a model: ten lists filled from the preset row of the chosen
// format, three effect boxes, the range group, and the confirmation that turns the selected
// texts into the main window's pending output settings. A window shows it and forwards the
// user's actions; a command line drives it with Pick and SetEffect.
class TOptionSettingsModel {
public:
    // `pending` belongs to the main window and must outlive the model; `durations` serves the
    // range preset (may be null: the length is then never known).
    explicit TOptionSettingsModel(TPendingOutputSettings& pending,
                                  IDurationSource* durations = nullptr);

    // The window lives for the whole program while the pending settings it writes belong to
    // the add operation that shows it: each add binds its own (which must outlive the showing).
    void BindPending(TPendingOutputSettings& pending) { Pending_ = &pending; }

    // The showing sequence: ClearOptionLists, FillPresets, InitTrimRange.
    void Show(const TOptionContext& context);

    // Empties the source field, the ten lists and the effect boxes, and the pending filter
    // chain and video tag.
    void ClearOptionLists();

    // Fills from the preset row of the context's FormatChoice (lists stay empty without a row):
    // the proposed output file and type, disc target, container, audio mode, the ten lists.
    void FillPresets();

    // Presets the range group from the source's length.
    void InitTrimRange();

    // Audio-only formats: the video lists, the scale mode list and the effect boxes are
    // disabled.
    void SetAudioMode();
    // Enables them again and forgets the format's disc target, container and norm.
    void SetVideoMode();

    // The user picks item `index` in a list. Refused (false) when the list is disabled or has
    // no such item. Picking another video encoder runs the encoder-change refills.
    bool UserSelect(TOptionColumn column, int index);

    // The user picks the item with exactly the text `item` in the column named `column`
    // (VideoEncoders ... Channels), as UserSelect does.
    TPickResult Pick(std::string_view column, std::string_view item);

    // The user ticks or unticks an effect box; false while the boxes are disabled.
    bool SetEffect(TVideoEffect effect, bool ticked);

    // "确定": writes the pending output settings step by step. Returns the message to show when
    // a value cannot be read or the range is refused: the window then stays open and what was
    // written so far stays. Without a message the window closes, together with the catalogue.
    std::optional<TUserMessage> ConfirmOptions();

    const TOptionList& List(TOptionColumn column) const;
    // The items a column offers now (after any refill).
    const std::vector<std::string>& ValidItems(TOptionColumn column) const;

    bool Effect(TVideoEffect effect) const;
    bool EffectsEnabled() const { return EffectsEnabled_; }
    bool AudioMode() const { return AudioMode_; }
    const std::string& DiscTarget() const { return DiscTarget_; }
    // The read-only "视频源：" field.
    const std::string& SourceField() const { return SourceField_; }
    const TOptionContext& Context() const { return Context_; }
    // The preset row in use, or nullptr when the format code has none.
    const TFormatPreset* Preset() const { return Preset_; }

    TTrimRange& Range() { return Range_; }
    const TTrimRange& Range() const { return Range_; }

    TPendingOutputSettings& Pending() { return *Pending_; }

private:
    TOptionList& MutableList(TOptionColumn column);
    void Refill(TOptionColumn column, std::span<const std::string_view> items, int selected);
    void VideoEncoderChanged();
    std::optional<TUserMessage> ConfirmAudio();
    std::optional<TUserMessage> ConfirmVideo();
    void ConfirmDiscEncoder(std::string_view target, std::string_view norm);

    TPendingOutputSettings* Pending_;
    IDurationSource* Durations_;
    TOptionContext Context_;
    const TFormatPreset* Preset_ = nullptr;
    std::string PresetOutputFile_; // the output file the preset fill proposed
    std::array<TOptionList, kOptionColumnCount> Lists_;
    std::array<bool, kVideoEffectCount> Effects_{};
    bool EffectsEnabled_ = true;
    bool AudioMode_ = false;
    std::string DiscTarget_;
    std::string SourceField_;
    TTrimRange Range_;
};
