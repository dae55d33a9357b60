/*
 * Keeps the quick panel and the adapter's current item in step. The adapter's observers call
 * ProfileChanged and ItemChanged, which run ResetParams to set what is enabled and then FillParams
 * to show the item's values and switch off what has no choice behind it. The order matters:
 * FillParams does not enable the frame size, quality and aspect boxes again. Edits come back
 * through the boxes' activated signals; a handler asks the adapter for the current item anew,
 * writes its value there and emits signals for the rest of the window.
 */
#include "ui/QuickParamsFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/AudioTracks.h"
#include "model/JobBuilder.h"
#include "model/QualityRule.h"
#include "ui/CatalogueText.h"
#include "ui/ParamLists.h"

namespace zephrion {
namespace {

// The width, in characters, a choice box asks for whatever its entries are; the expanding size
// policy lets it grow beyond that.
constexpr int kChoiceLetters = 12;

// The parent owns the box. It starts disabled and stays so until the panel has something to offer
// in it.
QComboBox* MakeChoiceBox(QWidget* parent, const char* objectName) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  box->setEditable(false);
  box->setEnabled(false);
  // Narrower than its longest entry (shown elided there) where the window leaves the panel little room.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(kChoiceLetters);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return box;
}

// The enum's number serves as the list position. No quality gives -1, which leaves the box blank
// instead of naming a wrong one.
void ShowQuality(QComboBox& box, const std::optional<TQuality>& quality) {
  const QSignalBlocker quiet(box);
  box.setCurrentIndex(quality ? static_cast<int>(*quality) : -1);
}

}  // namespace

TQuickParamsFrm::TQuickParamsFrm(TPfDataAdapter& adapter, QWidget* parent) : QFrame(parent), Adapter(adapter) {
  setObjectName(QStringLiteral("QuickParamsFrm"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 6);
  Title = new QLabel(tr("快速参数设置"), this);
  Title->setObjectName(QStringLiteral("lblQuickTitle"));
  column->addWidget(Title);

  auto* grid = new QGridLayout();
  grid->setColumnStretch(1, 1);
  FrameSizeBox = MakeChoiceBox(this, "cbbFrameSize");
  VideoQualityBox = MakeChoiceBox(this, "cbbVideoQuality");
  AudioQualityBox = MakeChoiceBox(this, "cbbAudioQuality");
  AspectBox = MakeChoiceBox(this, "cbbAspect");
  AudioTrackBox = MakeChoiceBox(this, "cbbAudioTrack");
  // The entries stand in TQuality's order, because the index is cast to that type and back. An
  // entry inserted or moved here without the enum would make the handlers store another quality's
  // bitrate.
  const QStringList qualities{tr("高(输出文件大)"), tr("普通"), tr("低(输出文件小)"), tr("自定义")};
  VideoQualityBox->addItems(qualities);
  AudioQualityBox->addItems(qualities);
  // The box gets a way to ask for the item, not the item itself, so an edit reaches whichever item
  // is current by then.
  RateBox = new TRateControlBox([this] { return Adapter.CurrentItem(); }, this);
  const std::pair<QString, QWidget*> rows[] = {{tr("屏幕大小:"), FrameSizeBox}, {tr("视频质量:"), VideoQualityBox},
                                               {tr("码率控制:"), RateBox},      {tr("音频质量:"), AudioQualityBox},
                                               {tr("显示比例:"), AspectBox},    {tr("音频轨道:"), AudioTrackBox}};
  int row = 0;
  for (const auto& [caption, field] : rows) {
    auto* label = new QLabel(caption, this);
    // The first three letters are the kind of widget and are replaced: "cbbFrameSize" gives
    // "lblFrameSize", "pnlRateControl" gives "lblRateControl". A field in this table therefore
    // needs a name with a three-letter prefix, set before this loop.
    label->setObjectName(QStringLiteral("lbl") + field->objectName().mid(3));
    label->setBuddy(field);
    // Two words of a caption go onto two lines where the panel has little room (long English captions).
    label->setWordWrap(true);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  }
  column->addLayout(grid);
  AudioTrackNote = new QLabel(this);
  AudioTrackNote->setObjectName(QStringLiteral("lblAudioTrackNote"));
  AudioTrackNote->setWordWrap(true);
  AudioTrackNote->hide();
  column->addWidget(AudioTrackNote);

  auto* profileCaption = new QLabel(tr("当前选择的转换方案"), this);
  profileCaption->setObjectName(QStringLiteral("lblProfileText"));
  column->addWidget(profileCaption);
  ProfileText = new QPlainTextEdit(this);
  ProfileText->setObjectName(QStringLiteral("mmoProfileText"));
  ProfileText->setReadOnly(true);
  ProfileText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  profileCaption->setBuddy(ProfileText);
  // Three lines are enough to read the profile's name and the start of its description.
  ProfileText->setMinimumHeight(ProfileText->fontMetrics().lineSpacing() * 3 + 2 * ProfileText->frameWidth() + 8);
  // The stretch of 1 gives the text the panel's spare height, while the rows above and the button
  // below keep theirs.
  column->addWidget(ProfileText, 1);
  // Under the profile's text, so the panel is no wider for it.
  SaveButton = new QPushButton(tr("保存为我的方案…"), this);
  SaveButton->setObjectName(QStringLiteral("btnSaveOwnProfile"));
  SaveButton->setToolTip(tr("把当前文件的设置保存为我的方案"));
  column->addWidget(SaveButton, 0, Qt::AlignRight);

  // Qt sends activated for a user's pick and not for setCurrentIndex, so showing an item does not
  // write the shown values back into it. It also comes when the same entry is picked again; the
  // value is then simply stored once more.
  connect(FrameSizeBox, &QComboBox::activated, this, &TQuickParamsFrm::FrameSizeChosen);
  connect(AspectBox, &QComboBox::activated, this, &TQuickParamsFrm::AspectChosen);
  connect(VideoQualityBox, &QComboBox::activated, this, &TQuickParamsFrm::VideoQualityChosen);
  connect(AudioQualityBox, &QComboBox::activated, this, &TQuickParamsFrm::AudioQualityChosen);
  // The rate box has already written the item when this runs. What is left is the bitrate list: it
  // is usable while the rate control can be changed and the item is not in quality mode, so
  // switching to a constant quality disables it and switching back enables it.
  connect(RateBox, &TRateControlBox::Edited, this, [this] {
    if (const TMediaInfo* item = Adapter.CurrentItem())
      VideoQualityBox->setEnabled(RateBox->Editable() && !QualityModeOn(*item));
    emit EstimatesStale();
    emit VideoParamsEdited();
  });
  connect(SaveButton, &QPushButton::clicked, this, &TQuickParamsFrm::SaveOwnProfileRequested);
  connect(AudioTrackBox, &QComboBox::activated, this, &TQuickParamsFrm::AudioTrackChosen);

  ResetParams(false, false);
  // Registered last, when the widgets the callbacks fill exist and show the empty state.
  Adapter.RegisterProfileObserver(kProfileSlot, [this](TProfile* profile) { ProfileChanged(profile); });
  Adapter.RegisterItemObserver(kItemSlot, [this](TMediaInfo* item) { ItemChanged(item); });
}

// The callbacks hold this panel's address. Empty functions take over their slots, so a later
// change in the adapter does not call into a destroyed panel.
TQuickParamsFrm::~TQuickParamsFrm() {
  Adapter.RegisterProfileObserver(kProfileSlot, {});
  Adapter.RegisterItemObserver(kItemSlot, {});
}

// Sets the enabled states and, without keepContents, the empty contents too. With keepContents the
// old values stay on show until FillParams replaces them.
void TQuickParamsFrm::ResetParams(bool keepContents, bool enabled) {
  if (!keepContents) {
    ProfileText->setPlainText(tr("未选择方案"));
    FillChoices(*FrameSizeBox, std::nullopt);
    FillChoices(*AspectBox, std::nullopt);
    ShowQuality(*VideoQualityBox, qlNormal);
    ShowQuality(*AudioQualityBox, qlNormal);
    AudioTrackBox->clear();
    AudioTrackNote->hide();
  }
  // The audio track box is left out here, since its state also depends on how many entries it has.
  for (QComboBox* box : {FrameSizeBox, VideoQualityBox, AudioQualityBox, AspectBox}) box->setEnabled(enabled);
  // An emptied panel counts as having no item even if the adapter still has a current one; the
  // rate control and the save button are then disabled with the rest.
  const TMediaInfo* item = keepContents ? Adapter.CurrentItem() : nullptr;
  RateBox->ShowItem(item, enabled);
  SaveButton->setEnabled(item != nullptr && item->Profile != nullptr);
  // Kept for FillAudioTracks, which rebuilds the track list after this call and has to decide
  // again whether it may be used. A file with one track gives two entries and no real choice, one
  // with two tracks gives three.
  PanelEnabled = enabled;
  // Only a file with several tracks offers a choice (the box lists them and "all").
  AudioTrackBox->setEnabled(enabled && AudioTrackBox->count() > 2);
}

void TQuickParamsFrm::FillParams() {
  const TMediaInfo* item = Adapter.CurrentItem();
  if (item == nullptr) return;
  // The profile can be null here: this is a public slot and does not pass through ItemChanged's
  // check.
  const TProfile* profile = item->Profile;
  if (profile == nullptr || (profile->FullName.empty() && profile->Description.empty()))
    ProfileText->setPlainText(tr("未选择方案"));
  else
    ProfileText->setPlainText(CatalogueText(profile->FullName) + QLatin1Char('\n') + QString(31, QLatin1Char('-')) +
                              QLatin1Char('\n') + CatalogueText(profile->Description));

  // Without a choice of their kind the selectors would show another item's lists; they are emptied and
  // disabled instead.
  if (const TVideoCodc* video = OwnVideoChoice(*item)) {
    // The list comes from the video choice, the selected value from the item. The box is filled
    // first, because a selection needs its entries in place.
    FillChoices(*FrameSizeBox, video->FrameSize.Items);
    SelectValue(*FrameSizeBox, video->FrameSize, item->FrameSize);
    FillChoices(*AspectBox, video->Aspect.Items);
    // An item without an aspect of its own shows the first entry. This is display only; the item's
    // aspect stays empty until the user picks one. An empty list gets -1.
    if (item->Aspect.empty())
      AspectBox->setCurrentIndex(AspectBox->count() > 0 ? 0 : -1);
    else
      SelectValue(*AspectBox, video->Aspect, item->Aspect);
    ShowQuality(*VideoQualityBox, ShownQuality(video->Bitrate.Items, item->VideoBitrate, video->Bitrate.Current));
    RateBox->ShowItem(item, VideoQualityBox->isEnabled());
    // A constant quality leaves the bitrate without a use.
    if (QualityModeOn(*item)) VideoQualityBox->setEnabled(false);
  } else {
    FillChoices(*FrameSizeBox, std::nullopt);
    FillChoices(*AspectBox, std::nullopt);
    ShowQuality(*VideoQualityBox, std::nullopt);
    for (QComboBox* box : {FrameSizeBox, VideoQualityBox, AspectBox}) box->setEnabled(false);
    RateBox->ShowItem(item, false);
  }
  SaveButton->setEnabled(profile != nullptr);
  // Audio is decided apart from video, so an item with a choice for only one of them keeps that
  // side's values while the other side is blank and disabled.
  if (const TAudioCodc* audio = OwnAudioChoice(*item)) {
    ShowQuality(*AudioQualityBox, ShownQuality(audio->Bitrate.Items, item->AudioBitrate, audio->Bitrate.Current));
  } else {
    ShowQuality(*AudioQualityBox, std::nullopt);
    AudioQualityBox->setEnabled(false);
  }
  FillAudioTracks(*item);
}

// Positions in the box are track positions, with "all" behind the last one. For three tracks the
// entries 0 to 2 are the tracks and 3 is "all"; AudioTrackChosen relies on this layout. A source
// without tracks gets an empty box, without the "all" entry.
void TQuickParamsFrm::FillAudioTracks(const TMediaInfo& item) {
  const QSignalBlocker quiet(AudioTrackBox);
  AudioTrackBox->clear();
  for (int position = 0; position < static_cast<int>(item.AudioTracks.size()); ++position)
    AudioTrackBox->addItem(QString::fromStdString(AudioTrackText(item.AudioTracks, position)));
  if (!item.AudioTracks.empty()) {
    AudioTrackBox->addItem(tr("全部音轨"));
    AudioTrackBox->setCurrentIndex(item.AudioTrack.All ? AudioTrackBox->count() - 1
                                                       : ChosenAudioTrack(item.AudioTracks, item.AudioTrack));
  }
  // More than one track is the same test as the more than two entries in ResetParams, because
  // "all" adds one entry.
  AudioTrackBox->setEnabled(PanelEnabled && item.AudioTracks.size() > 1);
  ShowAudioTrackNote(item);
}

// The note appears only if all three hold: "all" is chosen, there are several tracks to lose, and
// the output cannot take them. Positions count from 0 and the text from 1, so position 1 is shown
// as track 2.
void TQuickParamsFrm::ShowAudioTrackNote(const TMediaInfo& item) {
  const bool limited = item.AudioTrack.All && item.AudioTracks.size() > 1 && !OutputHoldsSeveralAudioTracks(item);
  if (limited)
    AudioTrackNote->setText(tr("此输出格式只能容纳一条音轨, 将只转换第 %1 条音轨")
                                .arg(ChosenAudioTrack(item.AudioTracks, item.AudioTrack) + 1));
  AudioTrackNote->setVisible(limited);
}

// A converting item keeps its values, whichever profile was picked meanwhile.
void TQuickParamsFrm::ProfileChanged(TProfile*) {
  // The profile passed in is not used; what is shown comes from the current item, which may have
  // kept its own.
  const TMediaInfo* item = Adapter.CurrentItem();
  if (item == nullptr) return;
  ResetParams(true, !item->Converting);
  FillParams();
}

// Without an item or a profile there is nothing to edit and the panel is emptied. Otherwise the
// calls below read the adapter's current item, not the parameter, so the adapter must have made
// the item current before it notifies.
void TQuickParamsFrm::ItemChanged(TMediaInfo* item) {
  if (item == nullptr || item->Profile == nullptr) {
    ResetParams(false, false);
    return;
  }
  ResetParams(true, !item->Converting);
  FillParams();
}

// The index only guards against a missing selection; the value itself is looked up from the box
// and the video choice's list. Without such a choice the pick is dropped and no signal is sent.
void TQuickParamsFrm::FrameSizeChosen(int index) {
  TMediaInfo* item = Adapter.CurrentItem();
  TVideoCodc* video = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (video == nullptr || index < 0) return;
  item->FrameSize = ChosenValue(*FrameSizeBox, video->FrameSize);
  emit EstimatesStale();
  emit VideoParamsEdited();
}

// Works like FrameSizeChosen, but sends no EstimatesStale: a new aspect does not count as a reason
// to recalculate output sizes.
void TQuickParamsFrm::AspectChosen(int index) {
  TMediaInfo* item = Adapter.CurrentItem();
  TVideoCodc* video = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (video == nullptr || index < 0) return;
  item->Aspect = ChosenValue(*AspectBox, video->Aspect);
  emit VideoParamsEdited();
}

// Turns the picked quality into a bitrate from the video choice's list; index 1, for example, is
// qlNormal. If the quality yields no bitrate, the item keeps the one it has, and the signals are
// sent all the same.
void TQuickParamsFrm::VideoQualityChosen(int index) {
  TMediaInfo* item = Adapter.CurrentItem();
  TVideoCodc* video = item != nullptr ? OwnVideoChoice(*item) : nullptr;
  if (video == nullptr || index < 0) return;
  if (const auto bitrate = QualityBitrate(static_cast<TQuality>(index), video->Bitrate.Items))
    item->VideoBitrate = *bitrate;
  emit EstimatesStale();
  emit VideoParamsEdited();
}

// An index equal to the number of tracks is the "all" entry. With three tracks, picking 1 stores
// track 1; picking 3 afterwards sets All and leaves Track at 1. The note is refreshed at once
// because it depends on this choice.
void TQuickParamsFrm::AudioTrackChosen(int index) {
  TMediaInfo* item = Adapter.CurrentItem();
  if (item == nullptr || index < 0 || item->AudioTracks.empty()) return;
  const bool all = index >= static_cast<int>(item->AudioTracks.size());
  // All keeps the track picked before: an output that holds one track takes that one.
  item->AudioTrack =
      all ? TAudioTrackChoice{.All = true, .Track = item->AudioTrack.Track} : TAudioTrackChoice{.Track = index};
  ShowAudioTrackNote(*item);
  emit EstimatesStale();
  emit AudioParamsEdited();
}

// The audio counterpart of VideoQualityChosen, with its own signal, so that a listener can tell
// which half of the settings changed.
void TQuickParamsFrm::AudioQualityChosen(int index) {
  TMediaInfo* item = Adapter.CurrentItem();
  TAudioCodc* audio = item != nullptr ? OwnAudioChoice(*item) : nullptr;
  if (audio == nullptr || index < 0) return;
  if (const auto bitrate = QualityBitrate(static_cast<TQuality>(index), audio->Bitrate.Items))
    item->AudioBitrate = *bitrate;
  emit EstimatesStale();
  emit AudioParamsEdited();
}

}  // namespace zephrion
