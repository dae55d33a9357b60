// The in-memory video output.
#include "play/MemoryVideoOutput.h"

#include <chrono>

#include <cstring>

namespace zephrion {

// The output notices a new size at its next PollEvents, which compares it with the surface's size.
void TMemoryVideoRecord::SetWindowSize(int width, int height) {
  std::lock_guard<std::mutex> guard(Lock);
  WindowWidth = width;
  WindowHeight = height;
}

void TMemoryVideoRecord::WindowSize(int& width, int& height) const {
  std::lock_guard<std::mutex> guard(Lock);
  width = WindowWidth;
  height = WindowHeight;
}

int TMemoryVideoRecord::Presents() const {
  std::lock_guard<std::mutex> guard(Lock);
  return PresentCount;
}

int TMemoryVideoRecord::PictureCreations() const {
  std::lock_guard<std::mutex> guard(Lock);
  return CreationCount;
}

std::vector<std::pair<int, int>> TMemoryVideoRecord::CreatedSizes() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Created;
}

// Returns a whole copy made under the lock, so the caller can examine it while the play thread
// draws on.
TMemoryVideoRecord::TPictureCopy TMemoryVideoRecord::LastDrawnPicture() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Drawn;
}

TPlayerRect TMemoryVideoRecord::LastPictureRect() const {
  std::lock_guard<std::mutex> guard(Lock);
  return DrawnRect;
}

std::vector<TPlayerRect> TMemoryVideoRecord::LastFilledRects() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Filled;
}

int TMemoryVideoRecord::CanvasDraws() const {
  std::lock_guard<std::mutex> guard(Lock);
  return CanvasCount;
}

int TMemoryVideoRecord::RepeatedPictures() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Repeats;
}

void TMemoryVideoRecord::KeepPresentedPictures() {
  std::lock_guard<std::mutex> guard(Lock);
  KeepPresented = true;
}

// Walks the kept pictures in order and reports each change from dark to bright, so a flash lasting
// several pictures gives one time. Nothing is found unless KeepPresentedPictures was called
// beforehand.
std::vector<double> TMemoryVideoRecord::BrightPictureOnsets(int level) const {
  std::lock_guard<std::mutex> guard(Lock);
  std::vector<double> onsets;
  // Starting as dark makes a bright first picture count as an onset.
  bool bright = false;
  for (const TPictureCopy& picture : Presented) {
    int64_t sum = 0;
    for (const uint8_t value : picture.Y) sum += value;
    // Compares the mean without dividing: four pixels at level 128 need a sum above 512. A picture
    // without luma counts as dark.
    const bool now = !picture.Y.empty() && sum > static_cast<int64_t>(level) * static_cast<int64_t>(picture.Y.size());
    if (now && !bright) onsets.push_back(picture.PresentedAt);
    bright = now;
  }
  return onsets;
}

std::vector<TMemoryVideoRecord::TPictureCopy> TMemoryVideoRecord::PresentedPictures() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Presented;
}

bool TMemoryVideoOutput::Init(uint64_t, const std::string&, bool, std::string&) { return true; }

bool TMemoryVideoOutput::QueryDisplay(std::string&) { return true; }

// The record's window size wins over the size asked for. Without either, the previous surface's
// size is used again, or 640 x 480 the first time.
bool TMemoryVideoOutput::OpenSurface(int& width, int& height) {
  int windowWidth = 0;
  int windowHeight = 0;
  Record->WindowSize(windowWidth, windowHeight);
  if (windowWidth > 0 && windowHeight > 0) {
    width = windowWidth;
    height = windowHeight;
  } else if (width <= 0 || height <= 0) {
    width = SurfaceWidth > 0 ? SurfaceWidth : 640;
    height = SurfaceHeight > 0 ? SurfaceHeight : 480;
  }
  Surface = true;
  SurfaceWidth = width;
  SurfaceHeight = height;
  return true;
}

bool TMemoryVideoOutput::WindowSize(int& width, int& height) {
  width = SurfaceWidth;
  height = SurfaceHeight;
  Record->WindowSize(width, height);
  return width > 0 && height > 0;
}

// Sizes belongs to the output and is written without the lock; what observers can read is changed
// under it.
bool TMemoryVideoOutput::CreatePicture(int slot, int width, int height) {
  if (slot < 0 || slot >= 2) return false;
  Sizes[slot] = {width, height};
  std::lock_guard<std::mutex> guard(Record->Lock);
  ++Record->CreationCount;
  Record->Created.emplace_back(width, height);
  // The old pixels go with the old texture, so drawing the slot before its next upload gives an
  // empty picture.
  Record->Uploaded[slot] = {};
  return true;
}

// A zero size makes UploadPicture refuse the slot until CreatePicture is called again. The record
// keeps its copies, so the last picture can still be examined.
void TMemoryVideoOutput::FreePicture(int slot) {
  if (slot >= 0 && slot < 2) Sizes[slot] = {};
}

int TMemoryVideoOutput::PictureFormat() const {
  return Surface ? AV_PIX_FMT_YUV420P : static_cast<int>(AV_PIX_FMT_NONE);
}

// Keeps the luma plane only and takes the size from CreatePicture, so the planes must hold at
// least that many rows and columns.
bool TMemoryVideoOutput::UploadPicture(int slot, const TYuvPlanes& planes) {
  if (slot < 0 || slot >= 2 || Sizes[slot].first <= 0) return false;
  const auto [width, height] = Sizes[slot];
  std::lock_guard<std::mutex> guard(Record->Lock);
  TMemoryVideoRecord::TPictureCopy& copy = Record->Uploaded[slot];
  copy.Width = width;
  copy.Height = height;
  copy.Time = planes.Time;
  copy.Y.resize(static_cast<size_t>(width) * height);
  // Copied row by row because the source rows may be padded: with width 640 and pitch 704, 64
  // bytes are left out after each row.
  for (int y = 0; y < height; ++y)
    std::memcpy(copy.Y.data() + static_cast<size_t>(y) * width,
                planes.Plane[0] + static_cast<ptrdiff_t>(y) * planes.Pitch[0], static_cast<size_t>(width));
  // Both slots draw from one counter, so every upload has its own number and Present can tell a
  // new picture from a repeated one even when the slot is the same.
  Record->UploadSerial[slot] = ++Record->NextSerial;
  return true;
}

// Starts a new frame: a Present after this counts no picture unless DrawPicture is called first.
// Drawn stays as it was for LastDrawnPicture.
void TMemoryVideoOutput::Clear() {
  std::lock_guard<std::mutex> guard(Record->Lock);
  Record->DrewPicture = false;
  Record->Filled.clear();
}

void TMemoryVideoOutput::DrawPicture(int slot, const TPlayerRect& target) {
  if (slot < 0 || slot >= 2) return;
  std::lock_guard<std::mutex> guard(Record->Lock);
  // Copied rather than referred to, so a later upload into the slot does not change what Present
  // keeps.
  Record->Drawn = Record->Uploaded[slot];
  Record->DrawnSerial = Record->UploadSerial[slot];
  Record->DrawnRect = target;
  Record->DrewPicture = true;
}

void TMemoryVideoOutput::DrawCanvas(const uint8_t*, int, int, int, const TPlayerRect&) {
  std::lock_guard<std::mutex> guard(Record->Lock);
  ++Record->CanvasCount;
}

void TMemoryVideoOutput::FillRects(const std::vector<TPlayerRect>& rects, TOverlayColor) {
  std::lock_guard<std::mutex> guard(Record->Lock);
  Record->Filled = rects;
}

void TMemoryVideoOutput::Present() {
  std::lock_guard<std::mutex> guard(Record->Lock);
  ++Record->PresentCount;
  // A present without a picture leaves the last serial alone, so the same upload shown before and
  // after a blank frame still counts as repeated.
  if (!Record->DrewPicture) return;
  // The last serial starts at -1, which no upload has, so the first picture is never taken for a
  // repeat.
  if (Record->DrawnSerial == Record->LastPresentedSerial) {
    ++Record->Repeats;
  } else if (Record->KeepPresented) {
    // The time is put on the kept copy; Drawn itself stays without one.
    Record->Presented.push_back(Record->Drawn);
    Record->Presented.back().PresentedAt =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  // Updated even when pictures are not kept, so repeats are counted from the start.
  Record->LastPresentedSerial = Record->DrawnSerial;
}

// The surface size is not changed here, so the event comes again on each poll until OpenSurface
// takes over the new size.
void TMemoryVideoOutput::PollEvents(std::vector<TWindowEvent>& events) {
  int width = 0;
  int height = 0;
  Record->WindowSize(width, height);
  if (width > 0 && height > 0 && (width != SurfaceWidth || height != SurfaceHeight))
    events.push_back({weResized, width, height});
}

}  // namespace zephrion
