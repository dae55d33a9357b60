// The quick parameter panel ("快速参数设置"): frame size, video and audio quality, the video's rate control,
// display aspect, the audio track converted (one of the source's, or all), the text of the current item's
// profile and the button that saves the item's settings as an own profile. Edits go into the data adapter's
// current item only. It observes the adapter (profile slot 2, item slot 3) from its creation; the adapter must
// outlive it.
//
// For the main window:
//   auto* quick = new TQuickParamsFrm(adapter, rightPanel);    // place it with a layout
//   LinkParamPanels(*quick, *full);                              // AllParamsFrame.h: each follows the other
//   connect(quick, &TQuickParamsFrm::EstimatesStale, list, ...RefreshEstimates);
//   quick->ResetParams(false, false);   // the list cleared its selection, or a run started
#pragma once

#include <QFrame>

#include "model/PfDataAdapter.h"
#include "ui/RateControlBox.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zephrion {

class TQuickParamsFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kProfileSlot = 2;
  static constexpr int kItemSlot = 3;

  explicit TQuickParamsFrm(TPfDataAdapter& adapter, QWidget* parent = nullptr);
  ~TQuickParamsFrm() override;

  // Without KeepContents: "未选择方案", frame-size and aspect lists emptied, both qualities "普通". Then the
  // four selectors are enabled or disabled.
  void ResetParams(bool keepContents, bool enabled);

 public slots:
  // Shows the current item's values (nothing happens without a current item).
  void FillParams();

 signals:
  // The output-size estimates of the target items are out of date.
  void EstimatesStale();
  // The current item's video values (frame size, aspect, bitrate) or audio bitrate were changed here.
  void VideoParamsEdited();
  void AudioParamsEdited();
  // "保存为我的方案…" was clicked.
  void SaveOwnProfileRequested();

 private:
  void ProfileChanged(TProfile* profile);
  void ItemChanged(TMediaInfo* item);
  void FrameSizeChosen(int index);
  void AspectChosen(int index);
  void VideoQualityChosen(int index);
  void AudioQualityChosen(int index);
  void AudioTrackChosen(int index);
  // The source's tracks and "all", the item's choice selected; the note when the output holds one track.
  void FillAudioTracks(const TMediaInfo& item);
  void ShowAudioTrackNote(const TMediaInfo& item);

  TPfDataAdapter& Adapter;
  QLabel* Title = nullptr;
  QComboBox* FrameSizeBox = nullptr;
  QComboBox* VideoQualityBox = nullptr;
  QComboBox* AudioQualityBox = nullptr;
  QComboBox* AspectBox = nullptr;
  TRateControlBox* RateBox = nullptr;
  QComboBox* AudioTrackBox = nullptr;
  QLabel* AudioTrackNote = nullptr;
  bool PanelEnabled = false;  // as ResetParams last set the selectors
  QPlainTextEdit* ProfileText = nullptr;
  QPushButton* SaveButton = nullptr;
};

}  // namespace zephrion
