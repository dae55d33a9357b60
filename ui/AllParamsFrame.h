// The full parameter panel ("详细转换参数设置"): collapsible sections for the general, video, audio and tag
// data values of the data adapter's current item. It observes the adapter (profile slot 5, item slot 5)
// from its creation; the adapter must outlive it.
//
// For the main window:
//   auto* full = new TAllParamsFrm(adapter, hiddenRightPanel);
//   LinkParamPanels(*quick, *full);
//   connect(full, &TAllParamsFrm::EstimatesStale, list, ...RefreshEstimates);
//   full->ClearParams(false, false);   // a run started
#pragma once

#include <QFrame>

#include "model/PfDataAdapter.h"

class QToolButton;
class QLabel;

namespace zephrion {

class TParamCommenFrm;
class TParamVideoFrm;
class TParamAudioFrm;
class TParamMetadataFrm;
class TQuickParamsFrm;

class TAllParamsFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kProfileSlot = 5;
  static constexpr int kItemSlot = 5;

  explicit TAllParamsFrm(TPfDataAdapter& adapter, QWidget* parent = nullptr);
  ~TAllParamsFrm() override;

  // With Clear every list is emptied, both times show "00:00:00" and the volume "100%"; then the
  // extension, video and audio selectors are enabled or disabled.
  void ClearParams(bool clear, bool enabled);

  TParamCommenFrm* CommenFrame() const { return Commen; }
  TParamVideoFrm* VideoFrame() const { return Video; }
  TParamAudioFrm* AudioFrame() const { return Audio; }
  TParamMetadataFrm* MetadataFrame() const { return Metadata; }

 public slots:
  // Show the current item's values again: all sections, or the video or audio section alone.
  void FillParams();
  void FillVideoParams();
  void FillAudioParams();

 signals:
  void EstimatesStale();
  // Values the quick panel shows were changed here.
  void QuickParamsStale();

 private:
  void ProfileChanged(TProfile* profile);
  void ItemChanged(TMediaInfo* item);
  void ShowSections(const TMediaInfo* item);

  TPfDataAdapter& Adapter;
  QLabel* Header = nullptr;
  TParamCommenFrm* Commen = nullptr;
  TParamVideoFrm* Video = nullptr;
  TParamAudioFrm* Audio = nullptr;
  TParamMetadataFrm* Metadata = nullptr;
  QWidget* MetadataSection = nullptr;
};

// Each panel refills what the other changed: the full panel's video or audio section after a quick edit,
// the quick panel after a full-panel edit of what it shows.
void LinkParamPanels(TQuickParamsFrm& quick, TAllParamsFrm& full);

}  // namespace zephrion
