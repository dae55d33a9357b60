/*
 * Shows the current item's audio settings in five drop-downs and writes the user's picks back to
 * that item. FillParams loads everything from an item; the codec picked there decides which sample
 * rates, bitrates and channels FillChoiceLists offers. The handlers listen to activated, which
 * fires on user action only, so filling the boxes from code never writes to an item. Volume stands
 * apart: its list is fixed and filled once.
 */
#include "ui/ParamAudioFrame.h"

#include <QComboBox>

#include "model/JobBuilder.h"
#include "ui/ParamLists.h"

namespace zephrion {
namespace {

const TStringList kVolumes{"0%", "20%", "50%", "100%", "150%", "200%", "300%"};
const std::string kFullVolume = "100%";

// The number before "%", 100 when there is none.
int VolumeOf(const std::string& text) {
  // "150%" builds up as 1, 15, 150. A missing or leading percent sign, or any character before it
  // that is not a digit, gives 100.
  const size_t percent = text.find('%');
  if (percent == std::string::npos || percent == 0) return 100;
  int value = 0;
  for (size_t i = 0; i < percent; ++i) {
    if (text[i] < '0' || text[i] > '9') return 100;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

TParamAudioFrm::TParamAudioFrm(TPfDataAdapter& adapter, QWidget* parent) : TParamSectionFrm(adapter, true, parent) {
  setObjectName(QStringLiteral("ParamAudioFrm"));
  CodecBox = AddChoiceRow(tr("音频编码器:"), "cbbAudioCodec");
  SampleRateBox = AddChoiceRow(tr("采样率:"), "cbbSampleRate");
  BitrateBox = AddChoiceRow(tr("码率:"), "cbbAudioBitrate");
  ChannelsBox = AddChoiceRow(tr("声道:"), "cbbChannels");
  VolumeBox = AddChoiceRow(tr("音量:"), "cbbVolume");
  FillChoices(*VolumeBox, kVolumes);
  SelectValue(*VolumeBox, kVolumes, std::nullopt, kFullVolume);
  connect(CodecBox, &QComboBox::activated, this, &TParamAudioFrm::CodecChosen);
  connect(SampleRateBox, &QComboBox::activated, this, &TParamAudioFrm::SampleRateChosen);
  connect(BitrateBox, &QComboBox::activated, this, &TParamAudioFrm::BitrateChosen);
  connect(ChannelsBox, &QComboBox::activated, this, &TParamAudioFrm::ChannelsChosen);
  connect(VolumeBox, &QComboBox::activated, this, &TParamAudioFrm::VolumeChosen);
}

void TParamAudioFrm::FillParams(const TMediaInfo& item) {
  // Without a profile or audio choices there is nothing to offer, so the boxes are emptied and
  // disabled.
  if (item.Profile == nullptr || item.Profile->AudioChoices.empty()) {
    ClearParams(true, false);
    return;
  }
  TStringList names;
  for (const auto& choice : item.Profile->AudioChoices) names.push_back(choice->Name);
  FillChoices(*CodecBox, names);
  // The item's own choice: the profile's default until the user picks another.
  if (const TAudioCodc* own = OwnAudioChoice(item)) SelectValue(*CodecBox, names, std::nullopt, own->Name);
  // Runs after the codec is selected, but takes its choice from the item, not from the codec box.
  FillChoiceLists(item);
  // The item's own volume, so that another item's choice is not shown for it.
  const bool hasAudio = OwnAudioChoice(item) != nullptr;
  SelectValue(*VolumeBox, kVolumes, std::nullopt, hasAudio ? std::to_string(item.Volume) + "%" : kFullVolume);
  // An item volume of 75 gives "75%", which is not in kVolumes. If that leaves nothing selected,
  // the box shows 100% while the item keeps its 75.
  if (VolumeBox->currentIndex() < 0) SelectValue(*VolumeBox, kVolumes, std::nullopt, kFullVolume);
}

// Offers the values of the item's own audio choice and selects the item's current ones. Without a
// choice the three dependent lists are emptied, so values of an earlier codec don't linger.
void TParamAudioFrm::FillChoiceLists(const TMediaInfo& item) {
  const TAudioCodc* choice = OwnAudioChoice(item);
  if (choice == nullptr) {
    for (QComboBox* box : {SampleRateBox, BitrateBox, ChannelsBox}) FillChoices(*box, std::nullopt);
    return;
  }
  FillChoices(*SampleRateBox, choice->SampleRate.Items);
  SelectValue(*SampleRateBox, choice->SampleRate, item.SampleRate);
  FillChoices(*BitrateBox, choice->Bitrate.Items);
  SelectValue(*BitrateBox, choice->Bitrate, item.AudioBitrate);
  FillChoices(*ChannelsBox, choice->Channels.Items);
  SelectValue(*ChannelsBox, choice->Channels, item.Channels);
}

// With clear false the contents stay and only the enabled state changes. The volume list is never
// emptied, only set back to 100%, because FillParams doesn't refill it.
void TParamAudioFrm::ClearParams(bool clear, bool enabled) {
  for (QComboBox* box : {CodecBox, SampleRateBox, BitrateBox, ChannelsBox}) {
    if (clear) FillChoices(*box, std::nullopt);
    box->setEnabled(enabled);
  }
  if (clear) SelectValue(*VolumeBox, kVolumes, std::nullopt, kFullVolume);
  VolumeBox->setEnabled(enabled);
}

void TParamAudioFrm::CodecChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || item->Profile == nullptr || index < 0) return;
  const std::string name = ChosenText(*CodecBox);
  // The box holds names only, so the choice is looked up by name; the first match wins, and no
  // match changes nothing.
  for (const auto& choice : item->Profile->AudioChoices) {
    if (choice->Name != name) continue;
    // The choice must be applied before the lists are refilled, because FillChoiceLists reads the
    // item's choice and values. The signals come last, so their listeners see the finished item.
    ApplyAudioChoice(*item, choice.get());
    FillChoiceLists(*item);
    emit QuickParamsStale();
    emit EstimatesStale();
    return;
  }
}

void TParamAudioFrm::SampleRateChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || index < 0) return;
  // Only the item changes here; codec and bitrate picks also announce that quick parameters and
  // estimates are stale.
  item->SampleRate = ChosenText(*SampleRateBox);
}

void TParamAudioFrm::BitrateChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || index < 0) return;
  item->AudioBitrate = ChosenText(*BitrateBox);
  emit QuickParamsStale();
  emit EstimatesStale();
}

void TParamAudioFrm::ChannelsChosen(int index) {
  TMediaInfo* item = Item();
  // The channel value is looked up through the choice's own list, so without an audio choice
  // nothing is stored.
  const TAudioCodc* choice = item != nullptr ? OwnAudioChoice(*item) : nullptr;
  if (choice == nullptr || index < 0) return;
  item->Channels = ChosenValue(*ChannelsBox, choice->Channels);
}

void TParamAudioFrm::VolumeChosen(int index) {
  TMediaInfo* item = Item();
  if (item == nullptr || index < 0) return;
  // Stored as a bare number, "200%" as 200; FillParams adds the percent sign again.
  item->Volume = VolumeOf(ChosenText(*VolumeBox));
}

}  // namespace zephrion
