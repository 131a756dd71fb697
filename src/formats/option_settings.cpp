/*
 * Implements the option window's model. Show stores the context, clears the ten lists, fills them
 * from the preset for the chosen format code, sets the pending output file, type, container and
 * disc target, and sets up the trim range. UserSelect and Pick change selections; a change of
 * video encoder refills dependent lists for some codes. ConfirmOptions turns the selected item
 * texts into values in the TPendingOutputSettings that Pending_ points at, and ends with the range
 * check. Many pending fields are written only when an item maps to a value, so otherwise they keep
 * what they held before.
 */
#include "option_settings.h"

#include "option_mappings.h"
#include "text_values.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

struct TEffectNames {
    std::string_view Caption;
    std::string_view Filter;
};

// The row order is the TVideoEffect order and also the order of the filter chain built in
// ConfirmOptions.
constexpr std::array<TEffectNames, kVideoEffectCount> kEffects = {{
    {"视频图像水平翻转", "hflip"},
    {"视频图像垂直翻转", "vflip"},
    {"视频显示底片效果", "negate"},
}};

// The lists that audio mode disables, besides the effect boxes.
constexpr std::array<TOptionColumn, 5> kVideoColumns = {ocVideoEncoders, ocVideoBitrates,
                                                        ocFrameSizes, ocFrameRates, ocScaleModes};

// The second encoder-change rule's own size list for "Divx 视频压缩器" on codes 100 and 101.
constexpr std::string_view kDivxPhoneSizes[] = {"128*96", "176*144", "352*288", "740*567"};

// A bit rate in bit/s as the pending settings keep it (a 32-bit integer); empty when it does
// not fit.
std::optional<int> BitsPerSecond(std::int64_t bits) {
    // Anything outside int is refused; for example, 3000000 kbit/s times 1000 exceeds 2147483647,
    // so the result is empty.
    if (bits > std::numeric_limits<int>::max() || bits < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(bits);
}

// For example, the items a and b give "a", "b" with each item in double quotes.
std::string JoinQuoted(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += ", ";
        }
        text += '"' + item + '"';
    }
    return text;
}

} // namespace

std::string TOptionList::Text() const {
    // An ItemIndex of -1 or beyond the end gives empty text, which matches no item the confirm
    // steps test for.
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size())) {
        return {};
    }
    return Items[static_cast<std::size_t>(ItemIndex)];
}

int TOptionList::IndexOf(std::string_view item) const {
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i] == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string_view VideoEffectCaption(TVideoEffect effect) {
    return kEffects[static_cast<std::size_t>(effect)].Caption;
}

std::string_view VideoEffectFilter(TVideoEffect effect) {
    return kEffects[static_cast<std::size_t>(effect)].Filter;
}

// Either the filter or the caption matches; for example, "hflip" and "视频图像水平翻转" both give the
// first effect.
std::optional<TVideoEffect> VideoEffectByName(std::string_view name) {
    for (std::size_t i = 0; i < kEffects.size(); ++i) {
        if (kEffects[i].Filter == name || kEffects[i].Caption == name) {
            return static_cast<TVideoEffect>(i);
        }
    }
    return std::nullopt;
}

TOptionSettingsModel::TOptionSettingsModel(TPendingOutputSettings& pending,
                                           IDurationSource* durations)
    : Pending_(&pending), Durations_(durations) {}

void TOptionSettingsModel::Show(const TOptionContext& context) {
    // The order is needed: FillPresets reads Context_ and fills the lists just cleared, and the
    // range uses the same context.
    Context_ = context;
    ClearOptionLists();
    FillPresets();
    InitTrimRange();
}

// Only the filters and the tag are cleared in the pending settings; the other fields keep their
// values until a confirm writes them.
void TOptionSettingsModel::ClearOptionLists() {
    SourceField_.clear();
    for (TOptionList& list : Lists_) {
        list.Items.clear();
        list.ItemIndex = -1;
    }
    Effects_.fill(false);
    Pending_->PendingVideoFilters.clear();
    Pending_->PendingVideoTag.clear();
}

void TOptionSettingsModel::FillPresets() {
    SourceField_ = Context_.SourceFile;
    // Video mode comes first so each show starts with the video lists enabled and the container,
    // disc target and norm cleared. An audio-only preset disables the lists again below. With no
    // preset for the code, every list stays empty.
    SetVideoMode();
    Preset_ = FindPreset(Context_.FormatChoice);
    if (Preset_ == nullptr) {
        PresetOutputFile_.clear();
        return;
    }
    PresetOutputFile_ = OutputFileFor(Context_.OutputDir, Context_.SourceFile, Preset_->FileExt);
    Pending_->PendingOutputFile = PresetOutputFile_;
    Pending_->PendingOutputExt = std::string(Preset_->OutputType);
    if (!Preset_->DiscTarget.empty()) {
        DiscTarget_ = std::string(Preset_->DiscTarget);
    }
    if (!Preset_->Container.empty()) {
        Pending_->PendingFormat = std::string(Preset_->Container);
    }
    if (Preset_->AudioOnly) {
        SetAudioMode();
    }
    // Selections made here are the program's, not the user's: no encoder-change refill.
    for (TOptionColumn column : AllOptionColumns()) {
        const TPresetCell& cell = Preset_->Cells[static_cast<std::size_t>(column)];
        // Refill is used here, not UserSelect, so disabled lists still get their items and no
        // encoder refill runs.
        Refill(column, PresetItemList(cell.List).Items, cell.Selected);
    }
}

void TOptionSettingsModel::InitTrimRange() {
    // The separate range source file, when set, takes precedence over the converted source for the
    // duration lookup.
    const std::string& file =
        Context_.RangeSourceFile.empty() ? Context_.SourceFile : Context_.RangeSourceFile;
    Range_.Init(Durations_, file);
}

void TOptionSettingsModel::SetAudioMode() {
    for (TOptionColumn column : kVideoColumns) {
        MutableList(column).Enabled = false;
    }
    EffectsEnabled_ = false;
    AudioMode_ = true;
}

void TOptionSettingsModel::SetVideoMode() {
    for (TOptionColumn column : kVideoColumns) {
        MutableList(column).Enabled = true;
    }
    EffectsEnabled_ = true;
    AudioMode_ = false;
    Pending_->PendingFormat.clear();
    DiscTarget_.clear();
    Pending_->PendingNorm.clear();
}

bool TOptionSettingsModel::UserSelect(TOptionColumn column, int index) {
    TOptionList& list = MutableList(column);
    // A disabled list or an index outside the items is refused without change.
    if (!list.Enabled || index < 0 || index >= static_cast<int>(list.Items.size())) {
        return false;
    }
    // The refill runs only when the video encoder really changes; selecting the current row again
    // keeps the other lists as they are.
    const bool changed = list.ItemIndex != index;
    list.ItemIndex = index;
    if (column == ocVideoEncoders && changed) {
        VideoEncoderChanged();
    }
    return true;
}

TPickResult TOptionSettingsModel::Pick(std::string_view columnName, std::string_view item) {
    const std::optional<TOptionColumn> column = OptionColumnByName(columnName);
    // Checks run in this order: unknown column, empty list, unknown item, disabled list. A
    // disabled list with items therefore still reports an invalid item first.
    if (!column) {
        std::string names;
        for (TOptionColumn c : AllOptionColumns()) {
            names += names.empty() ? "" : ", ";
            names += OptionColumnName(c);
        }
        return {false,
                "unknown column '" + std::string(columnName) + "'; the columns are " + names};
    }
    const TOptionList& list = List(*column);
    const std::string name(OptionColumnName(*column));
    if (list.Items.empty()) {
        return {false, name + " offers no items for this format"};
    }
    const int index = list.IndexOf(item);
    if (index < 0) {
        return {false, "'" + std::string(item) + "' is not an item of " + name +
                           "; valid items: " + JoinQuoted(list.Items)};
    }
    if (!list.Enabled) {
        return {false, name + " cannot be changed for this format"};
    }
    UserSelect(*column, index);
    return {true, {}};
}

bool TOptionSettingsModel::SetEffect(TVideoEffect effect, bool ticked) {
    // Ticks are refused in audio mode; Effect still reads the stored ticks there.
    if (!EffectsEnabled_) {
        return false;
    }
    Effects_[static_cast<std::size_t>(effect)] = ticked;
    return true;
}

bool TOptionSettingsModel::Effect(TVideoEffect effect) const {
    return Effects_[static_cast<std::size_t>(effect)];
}

const TOptionList& TOptionSettingsModel::List(TOptionColumn column) const {
    return Lists_[static_cast<std::size_t>(column)];
}

const std::vector<std::string>& TOptionSettingsModel::ValidItems(TOptionColumn column) const {
    return List(column).Items;
}

TOptionList& TOptionSettingsModel::MutableList(TOptionColumn column) {
    return Lists_[static_cast<std::size_t>(column)];
}

void TOptionSettingsModel::Refill(TOptionColumn column, std::span<const std::string_view> items,
                                  int selected) {
    TOptionList& list = MutableList(column);
    list.Items.assign(items.begin(), items.end());
    // A selection outside the new items leaves nothing selected; for example, selected 8 on a
    // five-item list gives -1.
    list.ItemIndex =
        (selected >= 0 && selected < static_cast<int>(list.Items.size())) ? selected : -1;
}

void TOptionSettingsModel::VideoEncoderChanged() {
    const std::string encoder = List(ocVideoEncoders).Text();
    const int code = Context_.FormatChoice;
    // The general computer formats: Motion JPEG needs far higher bit rates than the MPEG-4
    // family, so each side gets its own bit rate list.
    if (code >= 1 && code <= 3) {
        if (encoder == "Mjpeg 视频压缩器") {
            Refill(ocVideoBitrates, PresetItemList(TPresetListId::VB6).Items, 8);
        } else if (encoder == "MPEG4 视频压缩器" || encoder == "XviD 视频压缩器1" ||
                   encoder == "XviD 视频压缩器2" || encoder == "Divx 视频压缩器" ||
                   encoder == "Divx 5 视频压缩器" || encoder == "H264/AVC高清视频压缩器") {
            Refill(ocVideoBitrates, PresetItemList(TPresetListId::VB1).Items, 2);
        }
    }
    // The phone formats: the older encoders get small phone screen sizes.
    if (code == 100 || code == 101) {
        if (encoder == "Divx 视频压缩器") {
            Refill(ocFrameSizes, kDivxPhoneSizes, 1);
        } else if (encoder == "XviD 视频压缩器1" || encoder == "XviD 视频压缩器2" ||
                   encoder == "Divx 5 视频压缩器") {
            Refill(ocFrameSizes, PresetItemList(TPresetListId::VS13).Items, 4);
        }
    }
}

std::optional<TUserMessage> TOptionSettingsModel::ConfirmOptions() {
    TPendingOutputSettings& pending = *Pending_;
    // Each confirmation starts from what the preset fill left, so that pressing "确定" again
    // after a refused range gives the same result.
    pending.PendingVideoFilters.clear();
    pending.PendingVideoTag.clear();

    // Audio is confirmed before video, so a disc encoder in ConfirmVideo can clear the channels
    // and sample rate that ConfirmAudio wrote. The first error message stops the rest.
    if (auto message = ConfirmAudio()) {
        return message;
    }
    if (auto message = ConfirmVideo()) {
        return message;
    }

    // Effects, in the fixed order of the chain.
    std::string chain;
    for (std::size_t i = 0; i < kEffects.size(); ++i) {
        // For example, hflip and negate ticked give "hflip,negate"; with no ticks the chain is
        // empty.
        if (Effects_[i]) {
            chain += chain.empty() ? "" : ",";
            chain += kEffects[i].Filter;
        }
    }
    pending.PendingVideoFilters = chain;

    const std::string audioEncoder = List(ocAudioEncoders).Text();
    // An item missing from the table or of kind mkNotWritten leaves the audio codec as it was.
    if (const TAudioEncoderMapping* mapping = FindAudioEncoderMapping(audioEncoder)) {
        if (mapping->Kind == TMappingKind::mkSet) {
            pending.PendingAudioCodec = std::string(mapping->Codec);
        } else if (mapping->Kind == TMappingKind::mkEmpty) {
            pending.PendingAudioCodec.clear();
        }
    }

    pending.PendingTarget = DiscTarget_;
    pending.PendingAudioOnly = AudioMode_;

    // The volume is written only for an item found in the table, so other texts keep the previous
    // value.
    if (const std::optional<std::string_view> volume = VolumeForItem(List(ocVolumes).Text())) {
        pending.PendingVolume = std::string(*volume);
    }

    // The range is checked last, and its message, if any, is the result.
    return Range_.Confirm(pending);
}

std::optional<TUserMessage> TOptionSettingsModel::ConfirmAudio() {
    TPendingOutputSettings& pending = *Pending_;
    const std::string channels = List(ocChannels).Text();
    // Any other channel item leaves the field as it was.
    if (channels == "立体声") {
        pending.PendingChannels = "2";
    } else if (channels == "单声道") {
        pending.PendingChannels = "1";
    }

    const std::string sampleRate = List(ocSampleRates).Text();
    // The sample rate is always written, even as empty text when nothing is selected.
    pending.PendingSampleRate = sampleRate == "自动音频采样率" ? "AUTO" : sampleRate;

    const std::string audioBitrate = List(ocAudioBitrates).Text();
    // An integer item is in kbit/s and multiplied by 1000; for example, "128" gives 128000. An
    // item with a point goes through ParseThousandths, and that result is used as bit/s without
    // further scaling.
    if (audioBitrate == "自动音频比特率") {
        pending.PendingAudioBitrate = kAutomaticBitrate;
    } else if (audioBitrate.find('.') != std::string::npos) {
        const std::optional<std::int64_t> thousandths = ParseThousandths(audioBitrate);
        const std::optional<int> bits = thousandths ? BitsPerSecond(*thousandths) : std::nullopt;
        if (!bits) {
            return TUserMessage{NotValidFloatText(audioBitrate), "提示"};
        }
        pending.PendingAudioBitrate = *bits;
    } else {
        const std::optional<int> kbit = ParseInteger(audioBitrate);
        const std::optional<int> bits =
            kbit ? BitsPerSecond(static_cast<std::int64_t>(*kbit) * 1000) : std::nullopt;
        if (!bits) {
            return TUserMessage{NotValidIntegerText(audioBitrate), "提示"};
        }
        pending.PendingAudioBitrate = *bits;
    }
    return std::nullopt;
}

std::optional<TUserMessage> TOptionSettingsModel::ConfirmVideo() {
    TPendingOutputSettings& pending = *Pending_;
    const std::string frameSize = List(ocFrameSizes).Text();
    // A size item may carry a note after the height; it is kept, consumers stop at the height.
    pending.PendingFrameSize =
        (frameSize == "保持原分辨率" || frameSize == "无") ? std::string() : frameSize;

    const std::string frameRate = List(ocFrameRates).Text();
    pending.PendingFrameRate =
        (frameRate == "保持原帧速率" || frameRate == "无") ? std::string() : frameRate;

    const std::string scaleMode = List(ocScaleModes).Text();
    if (scaleMode == "普通视频4:3模式") {
        pending.PendingAspect = "4:3";
    } else if (scaleMode == "宽屏视频16:9模式") {
        pending.PendingAspect = "16:9";
    } else if (scaleMode == "无") {
        pending.PendingAspect.clear();
    }

    const std::string videoBitrate = List(ocVideoBitrates).Text();
    if (videoBitrate == "无") {
        pending.PendingVideoBitrate = kAutomaticBitrate;
    } else {
        // The text before "kbps" is trimmed and read as kbit/s; for example, "1200 kbps" gives
        // 1200000. A failure message names the trimmed number.
        const std::size_t unit = videoBitrate.find("kbps");
        const std::string number(TrimSpaces(unit == std::string::npos
                                                ? std::string_view(videoBitrate)
                                                : std::string_view(videoBitrate).substr(0, unit)));
        const std::optional<int> kbit = ParseInteger(number);
        const std::optional<int> bits =
            kbit ? BitsPerSecond(static_cast<std::int64_t>(*kbit) * 1000) : std::nullopt;
        if (!bits) {
            return TUserMessage{NotValidIntegerText(number), "提示"};
        }
        pending.PendingVideoBitrate = *bits;
    }

    const std::string videoEncoder = List(ocVideoEncoders).Text();
    if (const TVideoEncoderMapping* mapping = FindVideoEncoderMapping(videoEncoder)) {
        switch (mapping->Kind) {
        case TMappingKind::mkSet:
            pending.PendingVideoCodec = std::string(mapping->Codec);
            // Tag and container are written only when the row carries them. The tag was cleared at
            // the start of ConfirmOptions; the container was not.
            if (!mapping->Tag.empty()) {
                pending.PendingVideoTag = std::string(mapping->Tag);
            }
            if (!mapping->Format.empty()) {
                pending.PendingFormat = std::string(mapping->Format);
            }
            break;
        case TMappingKind::mkEmpty:
            pending.PendingVideoCodec.clear();
            break;
        case TMappingKind::mkNotWritten:
            break;
        case TMappingKind::mkDisc:
            ConfirmDiscEncoder(mapping->Target, mapping->Norm);
            break;
        }
    }
    return std::nullopt;
}

void TOptionSettingsModel::ConfirmDiscEncoder(std::string_view target, std::string_view norm) {
    TPendingOutputSettings& pending = *Pending_;
    pending.PendingTarget = std::string(target);
    pending.PendingNorm = std::string(norm);
    // The disc standard fixes these; the audio codec, target and volume are set again from the
    // lists afterwards.
    pending.PendingChannels.clear();
    pending.PendingSampleRate.clear();
    pending.PendingFrameSize.clear();
    pending.PendingFrameRate.clear();
    pending.PendingAspect.clear();
    pending.PendingFormat.clear();
    pending.PendingVideoTag.clear();
    pending.PendingVideoCodec.clear();
    pending.PendingAudioCodec.clear();
    pending.PendingVolume = "256";
    pending.PendingVideoBitrate = kAutomaticBitrate;
    pending.PendingAudioBitrate = kAutomaticBitrate;
    // The file becomes the preset file's name part with ChangeNameExt applied to the suffix,
    // joined to OutputDir. For example, PAL gives a "_PAL.mpg" suffix.
    const std::string suffix = "_" + std::string(norm) + ".mpg";
    pending.PendingOutputFile =
        JoinFolder(Context_.OutputDir, ChangeNameExt(NamePart(PresetOutputFile_), suffix));
}
