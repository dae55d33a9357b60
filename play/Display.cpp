// Drawing on the play thread: the display surface, the picture placed by the aspect rules with its
// subtitles, the audio visualisation (waveform, spectrum), the host's overlay rectangles; plus the video
// hook (video thread) and the snapshot (caller's thread).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/FFLog.h"
#include "media/SubtitleBlend.h"
#include "play/PictureLayout.h"
#include "play/PlayerEngine.h"

namespace zephrion {

// Opens the surface at the size the host set, else the picture's display size, else 640x480.
// Returns 0 when a surface is ready and -1 when there is none.
int TPlayerEngine::VideoOpen(TPlaybackState& is, bool force) {
  if (Settings.DisableDisplay) return -1;
  int width;
  int height;
  if (Live.ScreenWidth > 0 && Live.ScreenHeight > 0) {
    width = Live.ScreenWidth;
    height = Live.ScreenHeight;
  } else if (is.HasVideo && is.VideoWidth > 0 && is.VideoHeight > 0) {
    // The picture's display shape: pixels that are not square make the window wider or narrower.
    const TPictureSize shown = DisplaySize({is.VideoWidth, is.VideoHeight}, is.VideoSampleAspect);
    // Clearing the lowest bit makes the size even: 853 becomes 852.
    width = shown.Width & ~1;
    height = shown.Height & ~1;
  } else {
    width = 640;
    height = 480;
  }
  // A host window keeps the size its host gives it.
  if (WindowHandle != 0) width = height = 0;
  // Compares with the size last asked for. In a host window that is 0x0 each time, so only force
  // or a missing surface opens it again.
  if (!force && Video->HasSurface() && width == RequestedWidth && height == RequestedHeight) return 0;
  RequestedWidth = width;
  RequestedHeight = height;
  if (!Video->OpenSurface(width, height)) {
    LogError("SDL: could not set video mode.");
    return -1;
  }
  is.Width = width;
  is.Height = height;
  return 0;
}

// Draws the current state again without new picture data. The visualisation goes before the
// picture when both could be shown.
void TPlayerEngine::VideoDisplay(TPlaybackState& is) {
  if (Settings.DisableDisplay) return;
  if (!Video->HasSurface() && VideoOpen(is, false) < 0) return;
  if (is.HasAudio && is.ShowAudio != 0) {
    DrawAudioVisualisation(is);
  } else if (is.HasVideo) {
    DrawPicture(is, is.LastShownSlot, false);
    if (is.LastShownSlot >= 0) CountRedrawn();
  }
}

// Last step of every drawing path: puts the host's rectangles on top and shows the result. They
// are copied under the lock, so that a thread changing them does not wait for the drawing.
void TPlayerEngine::Present(const TPlayerRect& picture) {
  std::vector<TPlayerRect> rects;
  TOverlayColor color;
  {
    std::lock_guard<std::mutex> guard(DrawLock);
    DrawnRect = picture;
    rects = OverlayRects;
    color = OverlayColor;
  }
  if (!rects.empty()) Video->FillRects(rects, color);
  Video->Present();
}

// Draws the picture in a slot, or clears the surface for a negative slot. With upload it first
// blends a due subtitle and passes the planes on; without, it draws what the slot was given
// before.
void TPlayerEngine::DrawPicture(TPlaybackState& is, int slot, bool upload) {
  if (slot < 0) {
    Video->Clear();
    Present({});
    return;
  }
  TVideoPicture& vp = is.PictQ[slot];
  // Held while the planes are blended and uploaded, and released before the drawing, which needs
  // only the slot number and the rectangle.
  std::unique_lock<std::mutex> overlay(vp.OverlayLock);
  if (!vp.HasOverlay) return;
  if (upload) {
    if (is.HasSubtitle) {
      std::lock_guard<std::mutex> guard(is.SubPQMutex);
      if (!is.SubPQ.Empty()) {
        const TSubPicture& sp = is.SubPQ.Queued();
        // The start is in milliseconds after the subtitle's own time: 500 with a time of 10 s
        // means from 10.5 s on. Remembering the serial keeps the subtitle from being blended twice
        // into the same planes, which would thicken its half-transparent parts.
        if (vp.PTS >= sp.PTS + sp.Sub.start_display_time / 1000.0 && vp.BlendedSub != sp.Serial) {
          for (unsigned i = 0; i < sp.Sub.num_rects; ++i)
            BlendSubtitleRect(vp.Planes, vp.Pitches, vp.PicWidth, vp.PicHeight, *sp.Sub.rects[i]);
          vp.BlendedSub = sp.Serial;
          // The blending changed the planes, so an earlier upload no longer matches them.
          vp.Uploaded = false;
        }
      }
    }
    if (!vp.Uploaded) {
      TYuvPlanes planes;
      for (int i = 0; i < 3; ++i) {
        planes.Plane[i] = vp.Planes[i];
        planes.Pitch[i] = vp.Pitches[i];
      }
      planes.Time = vp.PTS;
      // The frame is passed along only when the planes are its own memory; planes held elsewhere
      // may differ from it.
      if (vp.Frame != nullptr && vp.Frame->data[0] != nullptr && vp.Planes[0] == vp.Frame->data[0])
        planes.Source = vp.Frame.get();
      // A failed upload leaves this false, so the next drawing with upload tries again.
      vp.Uploaded = Video->UploadPicture(slot, planes);
    }
  }
  TPlayerRect target =
      PlacePicture({is.Width, is.Height}, Live.AspectRatio, {vp.PicWidth, vp.PicHeight}, vp.SampleAspect);
  overlay.unlock();
  target.X += is.XLeft;
  target.Y += is.YTop;
  Video->Clear();
  Video->DrawPicture(slot, target);
  Present(target);
}

// Mode 1 draws the waveform anew over the whole canvas; other modes add one spectrum column per
// call and keep the earlier ones. It works on a copy of the ring and goes on with the same window
// while paused.
void TPlayerEngine::DrawAudioVisualisation(TPlaybackState& is) {
  const int width = is.Width;
  const int height = is.Height;
  int ringIndex;
  {
    // A copy of the ring: the device thread goes on writing meanwhile.
    std::lock_guard<std::mutex> guard(is.SampleLock);
    if (is.SampleArray.empty()) return;
    Ring = is.SampleArray;
    ringIndex = is.SampleArrayIndex;
  }
  if (width <= 0 || height <= 0) return;
  if (CanvasWidth != width || CanvasHeight != height) {
    Canvas.assign(static_cast<size_t>(width) * height * 3, 0);
    CanvasWidth = width;
    CanvasHeight = height;
    SpectrumX = 0;
  }
  const int channels = std::max(1, is.AudioChannels);
  const int n = playconst::kSampleArraySize;
  const int mode = is.ShowAudio;
  // Finds the smallest power of two holding twice the height, so that each row has its own
  // frequency: a height of 480 gives 10 bits, a transform of 1024 samples and a half of 512.
  int rdftBits = 1;
  while ((1 << rdftBits) < 2 * height) ++rdftBits;
  const int half = 1 << (rdftBits - 1);
  const int span = mode == 1 ? width : 2 * half;

  // Where the shown window starts: what the device is playing now, found back in the ring.
  if (!is.Paused) {
    // Counts sample frames: those decoded but not yet handed out, less those played since the last
    // callback. The margin added below keeps the window clear of the place being written.
    int delay = (is.AudioBufSize - is.AudioBufIndex) / (2 * channels);
    const int64_t callback = AudioCallbackTime;
    if (callback != 0) delay -= static_cast<int>((PlayerNowMicros() - callback) * is.AudioSampleRate / 1000000);
    delay += 2 * span;
    delay = std::max(delay, span);
    // The second modulo brings negative positions back into the ring: in a ring of 1000, place 100
    // less 300 gives -200 and then 800.
    int start = ((ringIndex - delay * channels) % n + n) % n;
    if (mode == 1) {
      int best = start;
      int bestScore = -1000;
      // Looks back for the steepest fall through zero, with b and c on either side of it, so that
      // a steady tone starts at the same phase each time and the wave seems to stand still.
      // Stepping by the channel count stays on one channel.
      for (int i = 0; i < 1000; i += channels) {
        const int index = ((start - i) % n + n) % n;
        const int a = Ring[index];
        const int b = Ring[(index + 4 * channels) % n];
        const int c = Ring[(index + 5 * channels) % n];
        const int d = Ring[(index + 9 * channels) % n];
        const int score = a - d;
        if (score > bestScore && b * c < 0) {
          bestScore = score;
          best = index;
        }
      }
      start = best;
    }
    VisualStart = start;
  }

  if (mode == 1) {
    std::fill(Canvas.begin(), Canvas.end(), 0);
    const int band = height / channels;
    const auto white = [this, width](int x, int y) {
      uint8_t* p = Canvas.data() + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = p[1] = p[2] = 255;
    };
    for (int ch = 0; ch < channels; ++ch) {
      const int centre = ch * band + band / 2;
      int index = (VisualStart + ch) % n;
      for (int x = 0; x < width; ++x) {
        const int sample = Ring[index];
        // A full-scale sample reaches 45 percent of the band. In a band of 100 rows, 16384 gives
        // 16384 * 45 / 32768 = 22 rows, drawn downwards, while negative samples go up.
        const int bar = std::abs(sample * (9 * band / 20)) / 32768;
        const int top = sample < 0 ? centre - bar : centre;
        for (int y = std::max(0, top); y < std::min(height, top + bar + 1); ++y) white(x, y);
        index = (index + channels) % n;
      }
    }
    for (int ch = 1; ch < channels; ++ch)
      for (int x = 0; x < width; ++x) white(x, ch * band);
  } else {
    // The transform is set up again only when its length changes. A real transform of 2 * half
    // samples yields half + 1 values, hence the size of the outputs.
    if (RdftBits != rdftBits || Rdft == nullptr) {
      AVTXContext* context = nullptr;
      const float scale = 1.0f;
      RdftFn = nullptr;
      if (av::av_tx_init(&context, &RdftFn, AV_TX_FLOAT_RDFT, 0, 2 * half, &scale, 0) < 0) return;
      Rdft.reset(context);
      RdftBits = rdftBits;
      RdftIn.assign(static_cast<size_t>(2 * half), 0);
      for (auto& out : RdftOut) out.assign(static_cast<size_t>(half + 1), AVComplexFloat{0, 0});
    }
    // Two channels at most, as each fills one colour byte of the column and the third byte gets
    // their mean.
    const int shown = std::min(channels, 2);
    for (int ch = 0; ch < shown; ++ch) {
      int index = (VisualStart + ch) % n;
      for (int i = 0; i < 2 * half; ++i) {
        // A parabolic window: w runs from -1 to just under 1, so the factor is 0 at the edge and 1
        // in the middle. Cut off hard, the ends would smear each tone over many rows.
        const double w = (i - half) * (1.0 / half);
        RdftIn[i] = static_cast<float>(Ring[index] * (1.0 - w * w));
        index = (index + channels) % n;
      }
      RdftFn(Rdft.get(), RdftOut[ch].data(), RdftIn.data(), sizeof(float));
    }
    const double norm = 1.0 / std::sqrt(static_cast<double>(half));
    for (int y = 0; y < height; ++y) {
      const auto magnitude = [&](int ch) {
        const AVComplexFloat& c = RdftOut[ch][std::min(y, half)];
        // The outer square root lifts quiet tones into view. With half at 512, a magnitude of
        // 1000000 becomes 44194 and then 210.
        return std::min(255, static_cast<int>(std::sqrt(norm * std::sqrt(c.re * c.re + c.im * c.im))));
      };
      const int a = magnitude(0);
      const int b = shown > 1 ? magnitude(1) : a;
      // Rows are stored from the top, so the lowest frequency lands at the bottom.
      uint8_t* p = Canvas.data() + (static_cast<size_t>(height - 1 - y) * width + SpectrumX) * 3;
      p[0] = static_cast<uint8_t>(a);
      p[1] = static_cast<uint8_t>(b);
      p[2] = static_cast<uint8_t>((a + b) / 2);
    }
    if (!is.Paused && ++SpectrumX >= width) SpectrumX = 0;
  }
  const TPlayerRect area{is.XLeft, is.YTop, width, height};
  Video->Clear();
  Video->DrawCanvas(Canvas.data(), width * 3, width, height, area);
  Present({});
}

// Lets the host draw on the picture as a 24-bit bitmap. Returns true only when the result has been
// written into the overlay's planes, and false when there is no hook, it declined or something
// failed.
bool TPlayerEngine::RunVideoHook(TPlaybackState& is, const AVFrame& source, TVideoPicture& overlay, double pts) {
  if (!Settings.VideoHook) return false;
  TPlayerVideoHookEvent hook = Handlers.Get(&TPlayerEventHandlers::OnVideoHook);
  if (!hook) return false;
  if (HookConverter == nullptr) HookConverter = std::make_unique<TBitmapConverter>(24);
  if (!HookConverter->FrameToRgb(PictureOf(source), static_cast<AVPixelFormat>(source.format), overlay.PicWidth,
                                 overlay.PicHeight)) {
    LogError("Cannot initialize the toRGB conversion context");
    return false;
  }
  // Starts as true, so a hook that leaves it alone has its bitmap taken over.
  bool update = true;
  Bitmap* bitmap = HookConverter->Bitmap();
  try {
    std::lock_guard<std::mutex> canvas(bitmap->CanvasLock());
    hook(&Player, bitmap, std::llround(pts * 1000000.0) - is.StartTime, update);
  } catch (const std::exception& error) {
    LogError(std::string("Error occurs OnVideoHook: ") + error.what());
    return false;
  }
  if (!update) return false;
  HookConverter->BitmapToSource();
  TPicture target;
  for (int i = 0; i < 3; ++i) {
    target.Data[i] = overlay.Planes[i];
    target.Linesize[i] = overlay.Pitches[i];
  }
  if (!HookConverter->RgbToFrame(target, AV_PIX_FMT_YUV420P, overlay.PicWidth, overlay.PicHeight)) {
    LogError("Cannot initialize the fromRGB conversion context");
    return false;
  }
  return true;
}

// Returns the picture now shown as a bitmap the engine owns and overwrites at the next call. Its
// time is in microseconds from the start of the file, or -1 without a picture.
Bitmap* TPlayerEngine::Snapshot(int64_t& pictureTime) {
  std::lock_guard<std::mutex> guard(SnapshotLock);
  if (SnapshotConverter == nullptr) {
    SnapshotConverter = std::make_unique<TBitmapConverter>(24);
    SnapshotBitmap = std::make_unique<Bitmap>(0, 0, 24);
  }
  TPlaybackState* is = Current;
  if (is == nullptr || !is->HasVideo) {
    SnapshotBitmap->SetSize(0, 0);
    pictureTime = -1;
    return SnapshotBitmap.get();
  }
  // Sized and blackened first, so the early returns below give a black picture of the video's
  // size.
  SnapshotBitmap->SetSize(is->VideoWidth, is->VideoHeight);
  SnapshotBitmap->FillBlack();
  // The picture on the screen; right after a seek, before anything from after it was shown, the one at its
  // target that is shown next.
  int slot;
  uint64_t flushSerial;
  {
    std::lock_guard<std::mutex> queue(is->PictQMutex);
    slot = is->PictQ.Empty() ? -1 : is->PictQ.QueuedSlot();
    flushSerial = is->PicturesBeforeFlush;
  }
  std::unique_lock<std::mutex> shown(is->ShownLock);
  // With pictures up to serial 50 from before the flush, a shown picture 40 is outdated and the
  // queued one is taken; a shown 51 is used. With nothing queued, the shown one serves anyway.
  const bool onScreen = is->Shown.Serial != 0 && (is->Shown.Serial > flushSerial || slot < 0);
  shown.unlock();
  TPicture picture;
  bool made;
  if (onScreen || slot < 0) {
    // Locked again until the function returns, so the planes stay valid through the conversion.
    shown.lock();
    const TShownPicture& vp = is->Shown;
    pictureTime = vp.Serial != 0 ? std::llround(vp.PTS * 1000000.0) - is->StartTime : -1;
    if (vp.Serial == 0) return SnapshotBitmap.get();
    for (int i = 0; i < 3; ++i) {
      picture.Data[i] = vp.Planes[i];
      picture.Linesize[i] = vp.Pitches[i];
    }
    made = SnapshotConverter->FrameToRgb(picture, AV_PIX_FMT_YUV420P, vp.Width, vp.Height);
  } else {
    TVideoPicture& vp = is->PictQ[slot];
    std::lock_guard<std::mutex> overlay(vp.OverlayLock);
    pictureTime = std::llround(vp.PTS * 1000000.0) - is->StartTime;
    if (!vp.HasOverlay) return SnapshotBitmap.get();
    for (int i = 0; i < 3; ++i) {
      picture.Data[i] = vp.Planes[i];
      picture.Linesize[i] = vp.Pitches[i];
    }
    made = SnapshotConverter->FrameToRgb(picture, AV_PIX_FMT_YUV420P, vp.PicWidth, vp.PicHeight);
  }
  if (!made) {
    SnapshotBitmap->SetSize(0, 0);
    return SnapshotBitmap.get();
  }
  const Bitmap& converted = *SnapshotConverter->Bitmap();
  // The picture's size may differ from the video's; only the common part is copied and the rest
  // stays black.
  const int rows = std::min(converted.Height(), SnapshotBitmap->Height());
  const size_t bytes = static_cast<size_t>(std::min(converted.Width(), SnapshotBitmap->Width())) * 3;
  for (int y = 0; y < rows; ++y) std::memcpy(SnapshotBitmap->ScanLine(y), converted.ScanLine(y), bytes);
  return SnapshotBitmap.get();
}

}  // namespace zephrion
