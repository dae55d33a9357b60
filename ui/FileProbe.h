// Probing added files off the main thread: a worker opens each file with its own decoder, reads the
// information text and the stream facts, applies the input rule and decodes the first picture as the
// thumbnail. Results come back to the main thread one by one, in the order the files were handed in, so
// the window stays responsive while a folder of many files is read.
#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/FFDecoder.h"

namespace zephrion {

struct TProbedFile {
  std::string Path;
  int Position = 0;  // the file's position in the list handed in
  bool Opened = false;
  bool Accepted = false;  // the input rule admits it
  std::unique_ptr<TFFDecoder> Decoder;
  std::string InfoText;
  TFileStreamInfo StreamInfo;
  QImage Thumbnail;            // empty when no picture was decoded
  QSizeF ThumbnailDisplaySize;  // the picture's display size (sample aspect applied)
  bool AudioOnly = false;
  std::vector<std::string> LogLines;  // what went wrong on the way, for the log
};

// One call's results, in the order they were probed.
using TProbeDelivery = std::function<void(std::shared_ptr<TProbedFile> file, bool lastOfCall)>;

class TFileProbe : public QObject {
  Q_OBJECT
 public:
  explicit TFileProbe(QObject* parent = nullptr);
  // Stops after the file being probed; results not yet delivered are dropped.
  ~TFileProbe() override;

  // Probes Paths in the given order; Deliver runs on the main thread for every file (LastOfCall set on
  // the last one; an empty list delivers nothing). AnyInput admits every file the libraries can read.
  void Probe(std::vector<std::string> paths, bool anyInput, TProbeDelivery deliver);
  bool Busy() const;

 private:
  struct TCall {
    std::vector<std::string> Paths;
    bool AnyInput = false;
    TProbeDelivery Deliver;
  };
  void Body();
  static std::shared_ptr<TProbedFile> ProbeOne(const std::string& path, int position, bool anyInput);

  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TCall> Calls;
  int Outstanding = 0;  // files handed in and not yet delivered
  bool Ending = false;
  std::thread Worker;
};

}  // namespace zephrion
