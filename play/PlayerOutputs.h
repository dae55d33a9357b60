// The two seams between the playback core and the devices: where the sound goes and where the pictures are
// drawn. The SDL outputs are the real ones; the in-memory video output serves tests that need no display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "play/FFPlayer.h"

struct AVFrame;

namespace zephrion {

// Signed 16-bit interleaved samples in the machine's byte order.
struct TAudioFormat {
  int SampleRate = 0;  // Hz
  int Channels = 0;
  int Samples = 0;  // sample frames per device buffer
};

class TAudioOutput {
 public:
  // Device thread: fill exactly Bytes bytes of Stream (which holds silence on entry).
  using TFill = std::function<void(uint8_t* stream, int bytes)>;

  virtual ~TAudioOutput() = default;
  // Main thread, once per Open: start the audio system with the named driver (empty: the system's choice).
  virtual bool Init(const std::string& driver, std::string& error) = 0;
  // Opens the device paused; Obtained and BufferBytes (device buffer, bytes) say what it took.
  virtual bool Open(const TAudioFormat& wanted, TFill fill, TAudioFormat& obtained, int& bufferBytes,
                    std::string& error) = 0;
  virtual void Play(bool running) = 0;  // start or pause the device callbacks
  virtual void Close() = 0;             // no fill call runs or starts after this returns
  virtual void Shutdown() = 0;          // ends the audio system started by Init
  // Adds Bytes of Source into Target at Volume 0..128 (128 = unchanged), clipping.
  virtual void Mix(uint8_t* target, const uint8_t* source, int bytes, int volume) = 0;
  virtual std::string DriverName() const = 0;  // "" before Init
};

// A picture for upload: planar YUV 4:2:0, three planes with their pitches (bytes per row).
struct TYuvPlanes {
  const uint8_t* Plane[3] = {};
  int Pitch[3] = {};
  double Time = 0;  // the picture's time, seconds (for an output that keeps a record)
  // The decoder's frame the planes belong to, when they do (an output may keep a reference to it rather
  // than a copy); null for planes that are overwritten after the upload.
  const AVFrame* Source = nullptr;
};

// What the window reported since the last poll (weCloseRequest: an own window's close button or Esc).
enum TWindowEventKind { weResized, weExposed, weCloseRequest };
struct TWindowEvent {
  TWindowEventKind Kind = weExposed;
  int Width = 0;  // weResized: the new size in window pixels
  int Height = 0;
};

class TVideoOutput {
 public:
  virtual ~TVideoOutput() = default;
  // Main thread, in Open: start the display system for the host window (0: an own window later) with the
  // named driver (empty: the system's choice); Accelerated asks for a hardware renderer.
  virtual bool Init(uint64_t windowHandle, const std::string& driver, bool accelerated, std::string& error) = 0;
  // Main thread: whether a display is there to draw on (its current mode can be read).
  virtual bool QueryDisplay(std::string& error) = 0;
  // Main thread, before the surface is made: the caption of an own window.
  virtual void SetOwnWindowTitle(const std::string& title) = 0;
  // --- play thread only from here ---
  // Makes the drawing surface (own window: Width x Height, resizable, with its caption; host window: its
  // own size, or Width x Height when the host said it changed to that; 0 x 0 = as it is). Width, Height :=
  // the surface size in pixels. False: no surface could be made.
  virtual bool OpenSurface(int& width, int& height) = 0;
  virtual bool HasSurface() const = 0;
  // The host window's current size in pixels (false when unknown).
  virtual bool WindowSize(int& width, int& height) = 0;
  // One picture (a texture, or what stands for one) per picture-queue slot, Width x Height (even); false
  // when it fails.
  virtual bool CreatePicture(int slot, int width, int height) = 0;
  virtual void FreePicture(int slot) = 0;
  // The slot's picture in planar YUV 4:2:0; it is drawn from the slot until the next upload into it.
  virtual bool UploadPicture(int slot, const TYuvPlanes& planes) = 0;
  // The AVPixelFormat the pictures are brought into to be shown (AV_PIX_FMT_NONE without a surface).
  virtual int PictureFormat() const = 0;
  // Drawing one frame: Clear, then pictures/canvases/rectangles in order, then Present.
  virtual void Clear() = 0;  // black
  virtual void DrawPicture(int slot, const TPlayerRect& target) = 0;
  // A 24-bit R, G, B canvas (the audio visualisation) at Target.
  virtual void DrawCanvas(const uint8_t* rgb, int pitch, int width, int height, const TPlayerRect& target) = 0;
  virtual void FillRects(const std::vector<TPlayerRect>& rects, TOverlayColor color) = 0;
  virtual void Present() = 0;
  // Window events since the last call.
  virtual void PollEvents(std::vector<TWindowEvent>& events) = 0;
  // Frees textures, renderer and window (the host window itself stays).
  virtual void CloseSurface() = 0;
  // Main thread, after the play thread ended: ends the display system started by Init.
  virtual void Shutdown() = 0;
  virtual std::string DriverName() const = 0;  // "" before Init
};

// Makes the outputs of one playback.
struct TPlayerOutputFactory {
  std::function<std::unique_ptr<TAudioOutput>()> MakeAudio;
  std::function<std::unique_ptr<TVideoOutput>()> MakeVideo;
  // For tests (empty otherwise): called by the read, video, subtitle, refresh and event threads of a
  // playback as each begins its work, with the thread's name; an exception thrown here fails that thread.
  std::function<void(const char* thread)> ThreadProbe = nullptr;
};

// SDL 2 (SdlAudioOutput.cpp, SdlVideoOutput.cpp) and the in-memory video output (MemoryVideoOutput.cpp).
std::unique_ptr<TAudioOutput> MakeSdlAudioOutput();
std::unique_ptr<TVideoOutput> MakeSdlVideoOutput();
TPlayerOutputFactory SdlOutputFactory();

}  // namespace zephrion
