// The effects editor: the current item plays in the preview area with its own player while the user sets
// its clip range (marks on the position bar), its crop (a frame in the edit area, masked live over the
// video) and its text watermark (a sample label inside the frame). Effects are written into the item as
// the pages apply or reset them.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <array>
#include <memory>
#include <optional>

#include "model/PfDataAdapter.h"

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
class TFFPlayer;
class TTrackBar;
class TTransportControls;
class TVideoPanel;

class TEffectForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kAreaWidth = 345;
  static constexpr int kAreaHeight = 260;

  explicit TEffectForm(TPfDataAdapter& adapter, QWidget* parent = nullptr);
  ~TEffectForm() override;

  // 0: the clip page first, 1: the crop page.
  void SetStartPage(int page) { StartPage = page; }

  // Where the picture is shown in the preview area (the whole area until the file is open).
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
  void CropEditChanged(const QString& text);
  void ApplyCrop();
  void ResetCrop();

  // Watermark page.
  void WatermarkChecked(bool checked);
  void WatermarkTextChanged();
  void PlaceWatermarkLabel();
  void ChooseFont();
  void ApplyWatermark();
  void ResetWatermark();

  void ClearAll();
  void Finish();

  TPfDataAdapter& Adapter;
  int StartPage = 0;
  int64_t MarkPosition = 0;
  int64_t ClipBegin = 0;
  int64_t ClipEnd = 0;
  std::optional<QFont> ChosenFont;
  QRect Picture{0, 0, kAreaWidth, kAreaHeight};
  std::unique_ptr<TFFPlayer> FFPlayer;

  TVideoPanel* spnlOriginalVdo;
  std::array<QWidget*, 4> Masks;  // spnlhideTop, spnlhideLeft, spnlhideRight, spnlhideBtm
  QToolButton* sbtbtnCanPlay;
  QWidget* spnlOpparea;
  TCropFrame* pbPreview;
  QLabel* lblWMInfo;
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
  QCheckBox* chkAlowWM;
  QLineEdit* editWMContent;
  QPushButton* btnWMFont;
  QSpinBox* editWRTop;
  QSpinBox* editWRLeft;
  QPushButton* sbtbtnWMOK;
  QPushButton* sbtbtnWMCancel;
  QPushButton* btnClearall;
  QPushButton* btnAllEffect;
  TTransportControls* Transport;
};

}  // namespace zephrion
