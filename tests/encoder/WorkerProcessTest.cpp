// The worker program on its own: one task from a job message with its events back, its refusal of a
// malformed or truncated job, its stop when the channel closes, its commands, the watermark it draws, and
// how an end by a signal reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "decode/FFDecoder.h"
#include "encoder/WorkerProcess.h"
#include "encoder/WorkerSession.h"
#include "media/FFLog.h"
#include "tests/encoder/EncoderTestSupport.h"

namespace zephrion::test {
namespace {

bool SendJob(TWorkerProcess& worker, const TWorkerJob& job) {
  return worker.Channel().Send(TWorkerFrameKind::Job, EncodeJob(job));
}

// Every event until the worker closes its end.
std::vector<TWorkerEvent> ReadEvents(TWorkerChannel& channel) {
  std::vector<TWorkerEvent> events;
  while (std::optional<TWorkerFrame> frame = channel.Receive())
    events.push_back(DecodeEvent(frame->Kind, frame->Payload));
  return events;
}

template <typename T>
int CountOf(const std::vector<TWorkerEvent>& events) {
  return static_cast<int>(
      std::count_if(events.begin(), events.end(), [](const TWorkerEvent& e) { return std::holds_alternative<T>(e); }));
}

// The next event of kind T, skipping the others; nullopt when the worker closed its end first.
template <typename T>
std::optional<T> NextOf(TWorkerChannel& channel) {
  while (std::optional<TWorkerFrame> frame = channel.Receive()) {
    TWorkerEvent event = DecodeEvent(frame->Kind, frame->Payload);
    if (T* wanted = std::get_if<T>(&event)) return std::move(*wanted);
  }
  return std::nullopt;
}

TEST(WorkerProcess, RunsOneTaskFromItsJobAndReportsIt) {
  TScratchFolder scratch;
  const std::string output = scratch.Name("worked.avi");
  const auto started = std::chrono::steady_clock::now();
  TWorkerProcess worker;
  ASSERT_TRUE(SendJob(worker, WorkerClipJob(ShortClip(2.0), output)));
  const std::vector<TWorkerEvent> events = ReadEvents(worker.Channel());
  const TWorkerExit exit = worker.Wait();
  std::cout << "worker ran a 2 s clip in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";

  EXPECT_FALSE(exit.Signalled);
  EXPECT_EQ(exit.Code, 0);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::holds_alternative<TWorkerStarted>(events.front()));
  EXPECT_EQ(CountOf<TWorkerStarted>(events), 1);
  // At least the final report, which has reached the end of the clip.
  const auto lastProgress = std::find_if(
      events.rbegin(), events.rend(), [](const TWorkerEvent& e) { return std::holds_alternative<TProgressInfo>(e); });
  ASSERT_NE(lastProgress, events.rend());
  EXPECT_NEAR(std::get<TProgressInfo>(*lastProgress).CurrentTime / 1e6, 2.0, 0.1);
  ASSERT_TRUE(std::holds_alternative<TTerminateInfo>(events.back())) << "the terminate record comes last";
  const TTerminateInfo& ended = std::get<TTerminateInfo>(events.back());
  EXPECT_TRUE(ended.Finished) << ended.ExceptionMsg;
  EXPECT_FALSE(ended.Exception);
  const TOutputFacts facts = ReadOutput(output);
  EXPECT_EQ(facts.VideoCodec, "mpeg4");
  EXPECT_EQ(facts.AudioCodec, "mp2");
  EXPECT_NEAR(facts.Duration / 1e6, 2.0, 0.1);
}

// The worker gets its channel and the standard descriptors, nothing else its parent holds open.
TEST(WorkerProcess, HoldsNoneOfItsParentsFiles) {
  TScratchFolder scratch;
  const std::string held = scratch.Name("held.txt");
  const int fd = ::open(held.c_str(), O_CREAT | O_WRONLY, 0644);  // no close-on-exec on purpose
  ASSERT_GE(fd, 0);
  TWorkerProcess worker;
  const std::filesystem::path proc = "/proc/" + std::to_string(worker.Pid());
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code error;
    return std::filesystem::read_symlink(proc / "exe", error).filename() == "zephrion-worker";
  }));
  bool holdsIt = false;
  for (const auto& entry : std::filesystem::directory_iterator(proc / "fd")) {
    std::error_code error;
    holdsIt = holdsIt || std::filesystem::read_symlink(entry.path(), error) == held;
  }
  ::close(fd);
  EXPECT_FALSE(holdsIt);
  worker.Channel().Shutdown();
  EXPECT_EQ(worker.Wait().Code, TWorkerSession::kNoJob);
}

// A job that cannot be read is refused as a whole: nothing is opened, nothing written.
TEST(WorkerProcess, RefusesAMalformedOrTruncatedJob) {
  TScratchFolder scratch;
  const std::string output = scratch.Name("never.avi");
  std::vector<uint8_t> job = EncodeJob(WorkerClipJob(ShortClip(1.0), output));
  struct TCase {
    const char* Name;
    std::function<void(TWorkerChannel&)> Send;
    const char* Expected;
  };
  const TCase cases[] = {
      {"a payload cut short",
       [&](TWorkerChannel& c) { c.Send(TWorkerFrameKind::Job, std::span(job).first(job.size() - 3)); }, "truncated"},
      {"a frame that ends early",
       [&](TWorkerChannel& c) {
         const std::vector<uint8_t> header = FrameHeader(TWorkerFrameKind::Job, job.size());
         ::send(c.Descriptor(), header.data(), header.size(), MSG_NOSIGNAL);
         ::send(c.Descriptor(), job.data(), 10, MSG_NOSIGNAL);
         ::shutdown(c.Descriptor(), SHUT_WR);
       },
       "truncated"},
      {"garbage",
       [&](TWorkerChannel& c) {
         const char garbage[] = "GET / HTTP/1.0\r\n\r\n";
         ::send(c.Descriptor(), garbage, sizeof garbage, MSG_NOSIGNAL);
       },
       "does not start as a worker message"},
      {"another message first", [&](TWorkerChannel& c) { c.Send(TWorkerFrameKind::Pause); }, "is not a job"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWorkerProcess worker;
    c.Send(worker.Channel());
    const std::optional<TTerminateInfo> refused = NextOf<TTerminateInfo>(worker.Channel());
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->Exception);
    EXPECT_FALSE(refused->Finished);
    EXPECT_NE(refused->ExceptionMsg.find("The conversion job message is malformed"), std::string::npos)
        << refused->ExceptionMsg;
    EXPECT_NE(refused->ExceptionMsg.find(c.Expected), std::string::npos) << refused->ExceptionMsg;
    const TWorkerExit exit = worker.Wait();
    EXPECT_EQ(exit.Code, TWorkerSession::kRefusedJob);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// Stop signals one after another until the worker has closed its end (it finalises meanwhile, and ends).
void SignalAgainAndAgain(TWorkerProcess& worker) {
  constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
  worker.Kill(SIGTERM);
  for (int sent = 1;; ++sent) {
    pollfd readable{worker.Channel().Descriptor(), POLLIN, 0};
    if (::poll(&readable, 1, 5) > 0 && !worker.Channel().Receive()) return;
    worker.Kill(kStopSignals[sent % 3]);
  }
}

// The parent gone (its end closed, or the parent-death signal) stops the task as a stop does: the output is
// finalised, not lost. Stop signals that keep coming while it finalises neither end it nor are refused.
TEST(WorkerProcess, StopsAndFinalisesWhenItsParentGoes) {
  struct TCase {
    const char* Name;
    std::function<void(TWorkerProcess&)> Leave;
  };
  const TCase cases[] = {{"the channel closes", [](TWorkerProcess& w) { w.Channel().Shutdown(); }},
                         {"SIGTERM", [](TWorkerProcess& w) { w.Kill(SIGTERM); }},
                         {"SIGTERM, SIGINT and SIGHUP again and again", SignalAgainAndAgain}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratchFolder scratch;
    const std::string output = scratch.Name("orphan.avi");
    TWorkerProcess worker;
    ASSERT_TRUE(SendJob(worker, WorkerClipJob(ShortClip(30.0), output)));
    ASSERT_TRUE(NextOf<TProgressInfo>(worker.Channel()).has_value());
    const auto left = std::chrono::steady_clock::now();
    c.Leave(worker);
    const TWorkerExit exit = worker.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(10));
    EXPECT_FALSE(exit.Signalled);
    EXPECT_EQ(exit.Code, 0);
    const TOutputFacts facts = ReadOutput(output);
    EXPECT_TRUE(facts.Opened) << "the stopped output is a readable file";
    EXPECT_EQ(facts.VideoCodec, "mpeg4");
    EXPECT_GT(facts.Duration, 0);
    EXPECT_LT(facts.Duration / 1e6, 29.0);
  }
}

// Pause holds the task (no progress while paused), resume lets it go on, stop ends it as stopped.
TEST(WorkerProcess, FollowsPauseResumeAndStop) {
  TScratchFolder scratch;
  TWorkerProcess worker;
  ASSERT_TRUE(SendJob(worker, WorkerClipJob(ShortClip(30.0), scratch.Name("commanded.avi"))));
  const std::optional<TProgressInfo> first = NextOf<TProgressInfo>(worker.Channel());
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(worker.Channel().Send(TWorkerFrameKind::Pause));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // What came before the pause took hold has arrived by now; nothing moves afterwards.
  const int fd = worker.Channel().Descriptor();
  std::optional<TProgressInfo> latest;
  for (;;) {
    int pending = 0;
    ::ioctl(fd, FIONREAD, &pending);
    if (pending == 0) break;
    if (auto progress = NextOf<TProgressInfo>(worker.Channel())) latest = progress;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  int pending = 0;
  ::ioctl(fd, FIONREAD, &pending);
  EXPECT_EQ(pending, 0) << "a paused worker sends no progress";
  ASSERT_TRUE(worker.Channel().Send(TWorkerFrameKind::Resume));
  // The task moves on: a later report shows a later position.
  const int64_t pausedAt = (latest ? *latest : *first).CurrentTime;
  bool movedOn = false;
  for (int report = 0; report < 20 && !movedOn; ++report) {
    const std::optional<TProgressInfo> resumed = NextOf<TProgressInfo>(worker.Channel());
    ASSERT_TRUE(resumed.has_value());
    movedOn = resumed->CurrentTime > pausedAt;
  }
  EXPECT_TRUE(movedOn);
  ASSERT_TRUE(worker.Channel().Send(TWorkerFrameKind::Stop));
  const std::optional<TTerminateInfo> ended = NextOf<TTerminateInfo>(worker.Channel());
  ASSERT_TRUE(ended.has_value());
  EXPECT_FALSE(ended->Finished);
  EXPECT_FALSE(ended->Exception) << ended->ExceptionMsg;
  EXPECT_EQ(worker.Wait().Code, 0);
}

// A worker killed in the middle of its task ends by that signal, and the text names it.
TEST(WorkerProcess, AnEndBySignalReadsAsAnUnexpectedStop) {
  TScratchFolder scratch;
  const TPlainSegv plainSegv;
  TWorkerProcess worker;
  ASSERT_TRUE(SendJob(worker, WorkerClipJob(ShortClip(30.0), scratch.Name("killed.avi"))));
  ASSERT_TRUE(NextOf<TProgressInfo>(worker.Channel()).has_value());
  worker.Kill(SIGSEGV);
  const TWorkerExit exit = worker.Wait();
  EXPECT_TRUE(exit.Signalled);
  EXPECT_EQ(exit.Code, SIGSEGV);
  EXPECT_EQ(UnexpectedEndText(exit), "The conversion stopped unexpectedly (signal 11: Segmentation fault)");
  EXPECT_EQ(UnexpectedEndText({true, SIGKILL}), "The conversion stopped unexpectedly (signal 9: Killed)");
  EXPECT_EQ(UnexpectedEndText({false, 1}), "The conversion stopped unexpectedly (exit code 1)");
}

// The watermark is drawn inside the worker, on every output picture after the first.
TEST(WorkerProcess, DrawsTheWatermarkOnTheOutputPictures) {
  TScratchFolder scratch;
  const std::string input = ShortClip(1.0);
  const auto run = [&](const std::string& name, bool marked) {
    TWorkerJob job = WorkerClipJob(input, scratch.Name(name));
    job.Outputs[0].Options->VideoOutputHook = marked;
    if (marked) {
      TWarterMarkEft mark;
      mark.Enabled = true;
      mark.Text = "WWWWWW";
      mark.Left = 10;
      mark.Top = 10;
      job.Watermark = mark;
    }
    TWorkerProcess worker;
    EXPECT_TRUE(SendJob(worker, job));
    const std::optional<TTerminateInfo> ended = NextOf<TTerminateInfo>(worker.Channel());
    EXPECT_TRUE(ended && ended->Finished);
    worker.Wait();
    return scratch.Name(name);
  };
  const std::string plain = run("plain.avi", false);
  const std::string marked = run("marked.avi", true);
  const auto picture = [](const std::string& file, int index) {
    Bitmap bitmap;
    TFFDecoder decoder;
    EXPECT_TRUE(decoder.LoadFile(file));
    for (int i = 0; i < index; ++i) EXPECT_TRUE(decoder.Decode(-1));
    decoder.CopyToBitmap(bitmap);
    return bitmap;
  };
  // Bright pixels in the text's box (from 10 % of 320x240 on) where the plain output has the pattern.
  const auto brightIn = [](const Bitmap& b) {
    int bright = 0;
    for (int y = 24; y < 50; ++y)
      for (int x = 32; x < 140; ++x) {
        const uint8_t* p = b.ScanLine(y) + x * 3;
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++bright;
      }
    return bright;
  };
  const Bitmap plainThird = picture(plain, 3);
  const Bitmap markedThird = picture(marked, 3);
  const Bitmap plainFirst = picture(plain, 1);
  const Bitmap markedFirst = picture(marked, 1);
  ASSERT_EQ(markedThird.Width(), 320);
  EXPECT_GT(brightIn(markedThird), brightIn(plainThird) + 100) << "the text is drawn";
  EXPECT_LT(brightIn(markedFirst), brightIn(plainFirst) + 50) << "nothing is drawn on the first picture";
}

}  // namespace
}  // namespace zephrion::test
