// The effects editor: the current item plays in the preview area with its own player while the user sets
// its clip range (marks on the position bar), its crop (a frame in the edit area, masked live over the
// video) and its text watermark (a sample label inside the frame). Effects are written into the item as
// the pages apply or reset them.
#pragma once

#include <QDialog>
#include <QRect>
#include <array>
#include <memory>
#include <string>
#include <thread>

#include "decode/BlackBars.h"
#include "media/PictureGeometry.h"
#include "model/PfDataAdapter.h"
#include "play/FFPlayer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QSlider;

namespace zephrion {

class TCropFrame;
class TSubtitleFrame;
class TTrackBar;
class TTransportControls;
class TVideoPanel;
class TWatermarkSample;

class TEffectForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kAreaWidth = 345;
  static constexpr int kAreaHeight = 260;

  explicit TEffectForm(TPfDataAdapter& adapter, QWidget* parent = nullptr);
  ~TEffectForm() override;

  // 0: the clip page first, 1: the crop page.
  void SetStartPage(int page) { StartPage = page; }

  // Where the picture is shown in the preview area, as the player draws it (the whole area when the
  // source's size is not known).
  QRect PictureRect() const { return Picture; }
  // Where the masks are, in preview-area coordinates (top, left, right, bottom).
  std::array<QRect, 4> MaskRects() const;
  TFFPlayer* Player() const { return FFPlayer.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void BuildWindow();
  QWidget* BuildClipPage();
  QWidget* BuildCropPage();
  QWidget* BuildWatermarkPage();
  void OpenPlayer();
  void ClosePlayer();
  void LoadEffects(TMediaInfo& item);
  TMediaInfo* Item() const { return Adapter.CurrentItem(); }

  // Transport.
  void EnableTransport(bool enabled);
  void FileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
  void PositionChanged(int64_t pts);
  void TrackChanged(int position);
  void PlayPauseClicked();
  void StartClicked();
  void StopClicked();
  void StoppedOrEnded();
  void UpdatePictureRect();
  // Preview-area coordinates of a rectangle in the video window's own pixels.
  QRect AreaRectOf(const TPlayerRect& device) const;
  // Where the player draws a source picture of that size in the preview area.
  QRect PictureFor(TPictureSize source) const;
  // The picture moved (the player drew it elsewhere): the frame, masks and sample follow it.
  void ShowPicture(const QRect& picture);

  // Clip page.
  void SetBeginClicked();
  void SetEndClicked();
  void ApplyClip();
  void ResetClip();
  void UpdateClipLength();

  // Crop page.
  void CropReleased();
  void UpdateMasks();
  void ShowCropPercents();
  // The crop the percentage fields hold, and the output picture it gives with the item's other choices.
  TCropPercents EditPercents() const;
  TOutputPicture PlannedOutput() const;
  void ShowOutputSize();
  void CropEditChanged(const QString& text);
  void ApplyCrop();
  void ResetCrop();
  // "Find black bars": the item's file is sampled on a worker thread; the crop it finds is set on the item
  // and shown in the frame when the same item is still open.
  void FindBlackBarsClicked();
  void BlackBarsMeasured(const std::string& itemName, const TBlackBars& bars, const std::string& error);
  // The frame and the percentage fields for a crop of the item.
  void ShowCrop(const TCropEft& crop);

  // Watermark page.
  void WatermarkChecked(bool checked);
  void WatermarkTextChanged();
  void PlaceWatermarkLabel();
  void ChooseFont();
  void ApplyWatermark();
  void ResetWatermark();
  TWarterMarkEft DefaultSample() const;

  void ClearAll();
  void Finish();

  TPfDataAdapter& Adapter;
  int StartPage = 0;
  int64_t MarkPosition = 0;
  int64_t ClipBegin = 0;
  int64_t ClipEnd = 0;
  bool FontChosen = false;    // a font was picked while the editor is open
  TWarterMarkEft SampleMark;  // the sample's text and font (the output's default font until one is chosen)
  QRect Picture{0, 0, kAreaWidth, kAreaHeight};
  std::unique_ptr<TFFPlayer> FFPlayer;

  TVideoPanel* spnlOriginalVdo;
  std::array<QWidget*, 4> Masks;  // spnlhideTop, spnlhideLeft, spnlhideRight, spnlhideBtm
  QToolButton* sbtbtnCanPlay;
  QWidget* spnlOpparea;
  TCropFrame* pbPreview;
  TWatermarkSample* lblWMInfo;
  TTrackBar* strckbrProcess;
  QToolButton* btnPlayPause;
  QToolButton* btnStop;
  QPushButton* btnSetBegin;
  QPushButton* btnSetEnd;
  QToolButton* btnSilent;
  QSlider* strckbrVolumn;
  QLabel* lblTime;
  QLabel* lblDuration;
  QTabWidget* Pages;
  QLineEdit* sTimePickerStart;
  QLineEdit* sTimePickerEnd;
  QLabel* lblClipLength;
  QPushButton* sbtbtnDuraOK;
  QPushButton* sbtbtnDuraCancel;
  QLineEdit* editTop;
  QLineEdit* editLeft;
  QLineEdit* editRight;
  QLineEdit* editBtm;
  QLabel* lblOutputSize;
  QPushButton* sbtbtnMarOK;
  QPushButton* sbtbtnMarCancel;
  QPushButton* btnAutoCrop;
  QLabel* lblAutoCrop;
  QCheckBox* chkAlowWM;
  QLineEdit* editWMContent;
  QPushButton* btnWMFont;
  QSpinBox* editWRTop;
  QSpinBox* editWRLeft;
  QPushButton* sbtbtnWMOK;
  QPushButton* sbtbtnWMCancel;
  QPushButton* btnClearall;
  QPushButton* btnAllEffect;
  TSubtitleFrame* SubtitlePage;
  TTransportControls* Transport;
  std::thread BarsWorker;  // finding black bars; joined before the window goes
  bool SearchingBars = false;
};

}  // namespace zephrion
