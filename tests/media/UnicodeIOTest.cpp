// Library file names and the program's own file I/O, checked through the libraries' muxers and demuxers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/FileBuffer.h"
#include "media/LibraryErrors.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

// Selects a character set for the test and puts the previous one back.
class TCharacterSet {
 public:
  // With a null locale setlocale only reports the current name. It is copied into a string because
  // a later setlocale call may overwrite the returned storage, and the member is initialised
  // before the body changes the locale.
  explicit TCharacterSet(const char* locale) : Previous(std::setlocale(LC_CTYPE, nullptr)) {
    Active = std::setlocale(LC_CTYPE, locale) != nullptr;
  }
  ~TCharacterSet() { std::setlocale(LC_CTYPE, Previous.c_str()); }
  // Stays false when the machine lacks the locale; setlocale then leaves the character set as it
  // was.
  bool Active = false;

 private:
  std::string Previous;
};

// Returns -1 when stat fails, which tells a missing file from an empty one.
int64_t DiskSize(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 ? status.st_size : -1;
}

struct TNameCase {
  const char* Name;
  bool Needs;
  const char* LibraryName;
};

TEST(UnicodeNameTest, AsciiCharacterSetPrefixesWhatItCannotHoldAndLeavesSchemesAlone) {
  // The character set must be switched before the table runs, since the same names need no prefix
  // under UTF-8, as the next test shows.
  const TCharacterSet ascii("C");
  ASSERT_TRUE(ascii.Active);
  const TNameCase cases[] = {
      {"movie.avi", false, "movie.avi"},
      {"/tmp/Привет.avi", true, "unicode:utf8:/tmp/Привет.avi"},
      {"C:\\a.avi", false, "C:\\a.avi"},  // a drive letter is not a scheme
      {"Screencast 10:30:00.webm", false, "Screencast 10:30:00.webm"},
      {"a:Привет.avi", true, "unicode:utf8:a:Привет.avi"},
      {"http://example.com/Привет.avi", false, "http://example.com/Привет.avi"},
      {"udp://127.0.0.1:1234", false, "udp://127.0.0.1:1234"},
      {"unicode:utf8:Привет.avi", false, "unicode:utf8:Привет.avi"},
      {":Привет.avi", true, "unicode:utf8::Привет.avi"},
  };
  for (const TNameCase& item : cases) {
    SCOPED_TRACE(item.Name);
    EXPECT_EQ(NeedsUnicodeName(item.Name), item.Needs);
    EXPECT_EQ(ToLibraryFileName(item.Name), item.LibraryName);
    // Names that carry the prefix from the start are left out of the round trip: ToLibraryFileName
    // keeps "unicode:utf8:Привет.avi" as it is, and FromLibraryFileName would then give
    // "Привет.avi", not the name in the table.
    if (std::strncmp(item.Name, kUnicodePrefix, std::strlen(kUnicodePrefix)) != 0) {
      EXPECT_EQ(FromLibraryFileName(ToLibraryFileName(item.Name)), item.Name);
    }
  }
  // The prefix alone is an ordinary name.
  EXPECT_EQ(FromLibraryFileName("unicode:utf8:"), "unicode:utf8:");
}

TEST(UnicodeNameTest, Utf8CharacterSetHoldsEveryName) {
  const TCharacterSet utf8("C.UTF-8");
  if (!utf8.Active) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  for (const char* name : {"/tmp/Привет.avi", "a:Привет.avi", "日本語 10:30.mkv"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(NeedsUnicodeName(name));
    EXPECT_EQ(ToLibraryFileName(name), name);
    EXPECT_EQ(FromLibraryFileName(name), name);
  }
  // The prefix is still understood on the way back, even where ToLibraryFileName would not add it.
  EXPECT_EQ(FromLibraryFileName("unicode:utf8:/tmp/Привет.avi"), "/tmp/Привет.avi");
}

// Gives each test a folder of its own as the current one and the plain C character set. Members
// are destroyed in reverse order, so the character set is restored before the folder object goes.
class UnicodeIOTest : public ::testing::Test {
 protected:
  TScratchFolder Folder{TScratchFolder::TUse::AsCurrentFolder};  // relative names below are inside it
  TCharacterSet Ascii{"C"};  // so that non-ASCII names take the "unicode:utf8:" path
};

TEST_F(UnicodeIOTest, DecidesWhichNamesTheProgramOpensItself) {
  // These two files must exist before the tables run: their names contain a colon, and the test
  // wants them treated as local files and not as a scheme with an address.
  WriteFileBytes("a:b.wav", "x");
  WriteFileBytes("Screencast 10:30:00.webm", "x");
  std::filesystem::create_directory("sub");
  const AVInputFormat* lavfi = av::av_find_input_format("lavfi");
  // A null here would make the last input row the same as the first one, which expects the
  // opposite answer.
  ASSERT_NE(lavfi, nullptr);

  struct TInputCase {
    const char* Name;
    const AVInputFormat* Format;
    // Whether the program opens the name itself. With lavfi given as the format, even the existing
    // file a:b.wav is left to the libraries.
    bool Own;
  } inputs[] = {
      {"a:b.wav", nullptr, true},
      {"Screencast 10:30:00.webm", nullptr, true},
      {"unicode:utf8:missing.wav", nullptr, true},
      {"missing.wav", nullptr, false},
      {"a:missing.wav", nullptr, true},
      {"udp://127.0.0.1:1234", nullptr, false},
      {"sub", nullptr, false},
      {"/dev/null", nullptr, false},
      {"http://127.0.0.1/a.wav", nullptr, false},
      {"a:b.wav", lavfi, false},
  };
  for (const TInputCase& item : inputs) {
    SCOPED_TRACE(item.Name);
    EXPECT_EQ(IsOwnInputName(item.Name, item.Format), item.Own);
  }

  // An output need not exist yet. The folder before it matters: sub was created above and is
  // accepted, nosuch was not and is refused.
  struct TOutputCase {
    const char* Name;
    bool Own;
  } outputs[] = {
      {"a:b.wav", true},         {"new:name.wav", true},          {"10:30:00.webm", true},
      {"sub/out.wav", true},     {"file:out.wav", true},          {"unicode:utf8:Привет.wav", true},
      {"nosuch/out.wav", false}, {"udp://127.0.0.1:1234", false}, {"rtp://127.0.0.1:1234", false},
      {"pipe:1", false},         {"tcp:out.wav", false},          {"http://127.0.0.1/out.wav", false},
  };
  for (const TOutputCase& item : outputs) {
    SCOPED_TRACE(item.Name);
    EXPECT_EQ(IsOwnOutputName(item.Name), item.Own);
  }
}

constexpr int kSampleRate = 8000;
constexpr int kPacketBytes = 800;
// Five packets of 800 bytes make 4000 bytes, which is 2000 samples of two bytes, or a quarter of a
// second at 8000 Hz.
constexpr int kPackets = 5;

// A mono 16-bit wav written through OpenOutputIO; Pcm receives the sample bytes.
void WriteWav(const std::string& libraryName, std::vector<uint8_t>& pcm) {
  AVFormatContext* raw = nullptr;
  ASSERT_GE(av::avformat_alloc_output_context2(&raw, nullptr, "wav", libraryName.c_str()), 0);
  // The holder takes the context at once, because a failing ASSERT below returns from this
  // function and would otherwise leak it.
  TFormatOutputPtr output(raw);
  AVStream* stream = av::avformat_new_stream(output.get(), nullptr);
  ASSERT_NE(stream, nullptr);
  // No encoder is involved, so the stream is described by hand. One channel of 16 bits gives 2
  // bytes per block and 8000 * 16 = 128000 bits per second.
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  stream->codecpar->sample_rate = kSampleRate;
  av::av_channel_layout_default(&stream->codecpar->ch_layout, 1);
  stream->codecpar->bits_per_coded_sample = 16;
  stream->codecpar->block_align = 2;
  stream->codecpar->bit_rate = kSampleRate * 16;
  stream->time_base = AVRational{1, kSampleRate};
  // The output has to be open before the header is written, since the muxer writes its first bytes
  // there.
  ASSERT_EQ(OpenOutputIO(output.get(), libraryName), 0);
  ASSERT_GE(av::avformat_write_header(output.get(), nullptr), 0);
  const TPacketPtr packet(av::av_packet_alloc());
  for (int index = 0; index < kPackets; ++index) {
    ASSERT_EQ(av::av_new_packet(packet.get(), kPacketBytes), 0);
    // The pattern shifts with the packet number: byte 0 is 0 in the first packet and 31 in the
    // second. Lost or swapped packets therefore show up when the bytes are compared.
    for (int byte = 0; byte < kPacketBytes; ++byte) packet->data[byte] = static_cast<uint8_t>(index * 31 + byte * 7);
    pcm.insert(pcm.end(), packet->data, packet->data + kPacketBytes);
    packet->stream_index = 0;
    // Times count samples, and a sample has two bytes: packet 1 starts at 1 * 800 / 2 = 400 and
    // lasts 400 samples, or 50 ms.
    packet->pts = packet->dts = int64_t{index} * kPacketBytes / 2;
    packet->duration = kPacketBytes / 2;
    ASSERT_GE(av::av_write_frame(output.get(), packet.get()), 0);
    // av_write_frame leaves the packet's data with the caller, so it is released here before
    // av_new_packet fills the packet again.
    av::av_packet_unref(packet.get());
  }
  // The trailer must come before the close, because the wav muxer goes back to fill in the sizes
  // in its header.
  ASSERT_EQ(av::av_write_trailer(output.get()), 0);
  EXPECT_EQ(CloseOutputIO(output.get()), 0);
  EXPECT_EQ(CloseOutputIO(output.get()), 0);  // again: nothing left to close; the holder calls it once more
}

void ReadWav(const std::string& libraryName, std::vector<uint8_t>& pcm) {
  AVFormatContext* raw = nullptr;
  ASSERT_EQ(OpenInputFormat(&raw, libraryName, nullptr, nullptr), 0);
  const TFormatInputPtr input(raw);
  // The context keeps the name exactly as it was passed, prefix included.
  EXPECT_STREQ(input->url, libraryName.c_str());
  EXPECT_STREQ(input->iformat->name, "wav");
  ASSERT_EQ(input->nb_streams, 1u);
  EXPECT_EQ(input->streams[0]->codecpar->sample_rate, kSampleRate);
  const TPacketPtr packet(av::av_packet_alloc());
  // The loop ends on an error just as at the end of the file. The caller compares all the bytes,
  // so a read cut short still fails the test.
  while (av::av_read_frame(input.get(), packet.get()) >= 0) {
    pcm.insert(pcm.end(), packet->data, packet->data + packet->size);
    av::av_packet_unref(packet.get());
  }
}

TEST_F(UnicodeIOTest, MuxedFileReadsBackUnderAnyLocalName) {
  struct TCase {
    const char* Name;
    // The name the file system sees. It differs from Name only where "file:" is taken as a scheme
    // and dropped.
    const char* DiskName;
  } cases[] = {
      {"plain.wav", "plain.wav"},
      {"Screencast 10:30:00.wav", "Screencast 10:30:00.wav"},
      {"a:b.wav", "a:b.wav"},
      {"Привет мир.wav", "Привет мир.wav"},
      {"file:via-scheme.wav", "via-scheme.wav"},
  };
  const std::string junk(1 << 20, 'j');  // an older, larger file under the same name
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Name);
    WriteFileBytes(item.DiskName, junk);
    const std::string libraryName = ToLibraryFileName(item.Name);
    std::vector<uint8_t> written;
    std::vector<uint8_t> read;
    // An ASSERT inside the helper only returns from the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(WriteWav(libraryName, written));
    // The samples take 4000 bytes, so the file must be larger than that for its header and smaller
    // than 8096. Leftovers of the 1048576 bytes of junk would exceed the limit.
    const int64_t size = DiskSize(item.DiskName);
    EXPECT_GT(size, kPackets * kPacketBytes);
    EXPECT_LT(size, kPackets * kPacketBytes + 4096) << "the old contents were not truncated";
    ASSERT_NO_FATAL_FAILURE(ReadWav(libraryName, read));
    EXPECT_EQ(read, written);
  }
}

TEST_F(UnicodeIOTest, ReadsWritesAndSeeksPastFourGigabytesInASparseFile) {
  const std::string name = ToLibraryFileName("Большой.bin");
  ASSERT_EQ(name, std::string(kUnicodePrefix) + "Большой.bin");
  // This is 5368709123, beyond what 32 bits hold. An offset cut to 32 bits would land at
  // 1073741827, and the checks on position and size would fail.
  constexpr int64_t kFar = (int64_t{5} << 30) + 3;
  const char marker[] = "far away";
  // Leaves out the terminating zero, so 8 bytes are written.
  const int markerSize = static_cast<int>(sizeof marker - 1);

  AVIOContext* raw = nullptr;
  ASSERT_EQ(OpenFileIO(&raw, name, AVIO_FLAG_WRITE), 0);
  TFileIOPtr writer(raw);
  av::avio_write(writer.get(), reinterpret_cast<const unsigned char*>("A"), 1);
  EXPECT_EQ(av::avio_seek(writer.get(), kFar, SEEK_SET), kFar);
  av::avio_write(writer.get(), reinterpret_cast<const unsigned char*>(marker), markerSize);
  // CloseFileIO closes through the pointer and sets it to null. The holder must let go first, or
  // it would close the same context again.
  raw = writer.release();
  ASSERT_EQ(CloseFileIO(&raw), 0);
  EXPECT_EQ(raw, nullptr);
  // stat reports the logical length, hole included, although only a few bytes were written.
  EXPECT_EQ(DiskSize("Большой.bin"), kFar + markerSize);

  ASSERT_EQ(OpenFileIO(&raw, name, AVIO_FLAG_READ), 0);
  const TFileIOPtr reader(raw);
  EXPECT_EQ(av::avio_size(reader.get()), kFar + markerSize);
  // One byte longer than the text and filled with zeros, so what is read ends as a C string.
  char found[sizeof marker] = {};
  EXPECT_EQ(av::avio_seek(reader.get(), kFar, SEEK_SET), kFar);
  EXPECT_EQ(av::avio_read(reader.get(), reinterpret_cast<unsigned char*>(found), markerSize), markerSize);
  EXPECT_STREQ(found, marker);
  unsigned char start[2] = {};
  EXPECT_EQ(av::avio_seek(reader.get(), 0, SEEK_SET), 0);
  EXPECT_EQ(av::avio_read(reader.get(), start, 2), 2);
  EXPECT_EQ(start[0], 'A');
  EXPECT_EQ(start[1], 0);  // the hole reads as zeros
  // The callbacks themselves: size without moving, and positions from the end and the current place.
  EXPECT_EQ(reader->seek(reader->opaque, 0, AVSEEK_SIZE), kFar + markerSize);
  // Eight bytes back from the end is where the marker starts. The next line counts from this
  // position, so the order of the two calls matters.
  EXPECT_EQ(reader->seek(reader->opaque, -markerSize, SEEK_END), kFar);
  EXPECT_EQ(reader->seek(reader->opaque, 1, SEEK_CUR), kFar + 1);
  // A position before the start of the file is refused with a negative result.
  EXPECT_LT(reader->seek(reader->opaque, -1, SEEK_SET), 0);
}

TEST_F(UnicodeIOTest, MissingFilesReportNoSuchFile) {
  std::filesystem::create_directory("folder");
  // By the rules tested above, the libraries would open the first name and the program the other
  // two. The error and its text must be the same for both routes.
  for (const char* name : {"missing.wav", "a:missing.wav", "unicode:utf8:нет.wav"}) {
    SCOPED_TRACE(name);
    AVFormatContext* context = nullptr;
    const int result = OpenInputFormat(&context, name, nullptr, nullptr);
    EXPECT_EQ(result, AVERROR(ENOENT));
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(LibraryErrorText(name, result), std::string(name) + ": No such file or directory");
  }
  AVIOContext* io = nullptr;
  // Writing would create the file but not its folder, so the missing folder is what is reported.
  EXPECT_EQ(OpenFileIO(&io, "nosuch/out.bin", AVIO_FLAG_WRITE), AVERROR(ENOENT));
  EXPECT_EQ(io, nullptr);
}

// Every other failed open says why, and a named pipe is refused at once instead of waiting for a writer.
TEST_F(UnicodeIOTest, FailedOpensReportTheirCause) {
  std::filesystem::create_directory("folder");
  WriteFileBytes("plain.bin", "x");
  ASSERT_EQ(::mkfifo("pipe.fifo", 0600), 0);
  std::filesystem::create_directory("locked");
  // Without the write permission no file can be created inside, which provokes EACCES for an
  // ordinary user.
  std::filesystem::permissions("locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct TCase {
    const char* Name;
    int Flags;
    int Result;
    const char* Text;
  };
  // A vector rather than an array, because the row for the locked folder is added only for an
  // ordinary user.
  std::vector<TCase> cases = {
      {"folder", AVIO_FLAG_READ, AVERROR(EISDIR), "Error number -21 occurred (Is a directory)"},
      {"folder", AVIO_FLAG_WRITE, AVERROR(EISDIR), "Error number -21 occurred (Is a directory)"},
      {"plain.bin/inner.wav", AVIO_FLAG_READ, AVERROR(ENOTDIR), "Error number -20 occurred (Not a directory)"},
      {"plain.bin/out.wav", AVIO_FLAG_WRITE, AVERROR(ENOTDIR), "Error number -20 occurred (Not a directory)"},
      {"pipe.fifo", AVIO_FLAG_READ, kErrorNotAFile, "Not a file or a device (named pipes and sockets are not read)"},
  };
  // The superuser writes into any folder.
  if (::geteuid() != 0)
    cases.push_back(
        {"locked/out.wav", AVIO_FLAG_WRITE, AVERROR(EACCES), "Error number -13 occurred (Permission denied)"});
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    AVIOContext* io = nullptr;
    const int result = OpenFileIO(&io, test.Name, test.Flags);
    EXPECT_EQ(result, test.Result);
    EXPECT_EQ(io, nullptr);
    // Called although nothing was opened: closing a null pointer must do no harm.
    CloseFileIO(&io);
    EXPECT_EQ(LibraryErrorText(test.Name, result), std::string(test.Name) + ": " + test.Text);
  }
  // Through the demuxer open too, whether the program or the libraries would open the name.
  for (const char* name : {"folder", "pipe.fifo", "file:pipe.fifo"}) {
    SCOPED_TRACE(name);
    AVFormatContext* context = nullptr;
    EXPECT_EQ(OpenInputFormat(&context, name, nullptr, nullptr),
              std::string(name) == "folder" ? AVERROR(EISDIR) : kErrorNotAFile);
    EXPECT_EQ(context, nullptr);
  }
  std::filesystem::permissions("locked", std::filesystem::perms::owner_all);
}

TEST_F(UnicodeIOTest, OpeningForWritingTruncates) {
  WriteFileBytes("old.bin", std::string(1000, 'x'));
  AVIOContext* io = nullptr;
  ASSERT_EQ(OpenFileIO(&io, "old.bin", AVIO_FLAG_WRITE), 0);
  // The bytes may still sit in the context's buffer; closing it below writes them out before the
  // file is read back.
  av::avio_write(io, reinterpret_cast<const unsigned char*>("abc"), 3);
  ASSERT_EQ(CloseFileIO(&io), 0);
  TFileBuffer buffer;
  ASSERT_EQ(ReadFileToBuffer("old.bin", buffer), 0);
  // Without truncation the text would go on with the old x characters after "abc". The comparison
  // also relies on the buffer ending with a zero.
  EXPECT_STREQ(buffer.Data.get(), "abc");
}

TEST_F(UnicodeIOTest, FilterGraphNamesGoToTheLibrariesUnchanged) {
  const AVInputFormat* lavfi = av::av_find_input_format("lavfi");
  ASSERT_NE(lavfi, nullptr);
  AVFormatContext* raw = nullptr;
  // With lavfi the name is the description of a filter graph, not a file, and must arrive there
  // unaltered.
  ASSERT_EQ(OpenInputFormat(&raw, "testsrc2=size=320x240:rate=25", lavfi, nullptr), 0);
  const TFormatInputPtr input(raw);
  // The flag marks a context whose I/O was supplied from outside, so its absence shows that the
  // program did not open the name itself.
  EXPECT_EQ(input->flags & AVFMT_FLAG_CUSTOM_IO, 0);
  ASSERT_EQ(input->nb_streams, 1u);
  EXPECT_EQ(input->streams[0]->codecpar->width, 320);
}

TEST_F(UnicodeIOTest, MuxersOpenTheirFurtherFilesThroughTheSameRules) {
  // The picture-sequence muxer opens one file per picture itself.
  for (const std::string pattern : {"a:frame%02d.raw", "unicode:utf8:кадр%02d.raw"}) {
    SCOPED_TRACE(pattern);
    AVFormatContext* raw = nullptr;
    ASSERT_GE(av::avformat_alloc_output_context2(&raw, nullptr, "image2", pattern.c_str()), 0);
    TFormatOutputPtr output(raw);
    AVStream* stream = av::avformat_new_stream(output.get(), nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    stream->codecpar->format = AV_PIX_FMT_GRAY8;
    stream->codecpar->width = 4;
    stream->codecpar->height = 4;
    stream->time_base = AVRational{1, 25};
    // Comes before the header and has to succeed, although image2 writes its pictures to separate
    // files rather than to one output.
    ASSERT_EQ(OpenOutputIO(output.get(), pattern), 0);
    ASSERT_GE(av::avformat_write_header(output.get(), nullptr), 0);
    const TPacketPtr packet(av::av_packet_alloc());
    for (int index = 0; index < 3; ++index) {
      // A 4x4 picture with one byte per pixel takes 16 bytes. Each is filled with its own letter,
      // so the third picture is all c.
      ASSERT_EQ(av::av_new_packet(packet.get(), 16), 0);
      std::memset(packet->data, 'a' + index, 16);
      packet->pts = packet->dts = index;
      ASSERT_GE(av::av_write_frame(output.get(), packet.get()), 0);
      av::av_packet_unref(packet.get());
    }
    ASSERT_EQ(av::av_write_trailer(output.get()), 0);
  }
  // image2 numbers pictures from 1, so three packets give 01 to 03. The names on disk carry no
  // "unicode:utf8:" prefix.
  for (const char* name : {"a:frame01.raw", "a:frame03.raw", "кадр01.raw", "кадр03.raw"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DiskSize(name), 16);
  }
  TFileBuffer last;
  ASSERT_EQ(ReadFileToBuffer("кадр03.raw", last), 0);
  EXPECT_EQ(std::string(last.Data.get()), std::string(16, 'c'));
}

TEST_F(UnicodeIOTest, FurtherOpensKeepAProtocolWhitelistThatExcludesFiles) {
  WriteFileBytes("a:b.wav", "x");
  // This file must exist, so that the refusal at the end comes from the whitelist and not from a
  // missing file.
  WriteFileBytes("ok.wav", "x");
  std::vector<uint8_t> pcm;
  ASSERT_NO_FATAL_FAILURE(WriteWav("input.wav", pcm));
  AVFormatContext* raw = nullptr;
  ASSERT_EQ(OpenInputFormat(&raw, "input.wav", nullptr, nullptr), 0);
  const TFormatInputPtr input(raw);
  ASSERT_NE(input->io_open, nullptr);

  AVIOContext* nested = nullptr;
  // The context's own io_open follows the same naming rules, so the colon in a:b.wav is not taken
  // for a scheme here either.
  ASSERT_EQ(input->io_open(input.get(), &nested, "a:b.wav", AVIO_FLAG_READ, nullptr), 0);
  EXPECT_EQ(input->io_close2(input.get(), nested), 0);

  av::av_freep(&input->protocol_whitelist);
  // The string has to come from av_strdup, because the context frees its whitelist with the
  // library's allocator when it is closed.
  input->protocol_whitelist = av::av_strdup("http,tcp");
  // The pointer still holds the context closed above; clearing it makes the null check below
  // meaningful.
  nested = nullptr;
  EXPECT_LT(input->io_open(input.get(), &nested, "ok.wav", AVIO_FLAG_READ, nullptr), 0);
  EXPECT_EQ(nested, nullptr);
}

}  // namespace
}  // namespace zephrion::test

namespace zephrion::test {
namespace {

// A local file the program opens itself may open further local files, but not network addresses
// (a playlist on disk must not make the program fetch from the network).
TEST_F(UnicodeIOTest, LocalFilesMayNotReachTheNetwork) {
  std::vector<uint8_t> pcm;
  ASSERT_NO_FATAL_FAILURE(WriteWav("input.wav", pcm));
  AVFormatContext* raw = nullptr;
  ASSERT_EQ(OpenInputFormat(&raw, "input.wav", nullptr, nullptr), 0);
  const TFormatInputPtr input(raw);
  ASSERT_NE(input->protocol_whitelist, nullptr);
  EXPECT_STREQ(input->protocol_whitelist, "file,crypto,data");
  AVIOContext* nested = nullptr;
  // http is not on the list, so the open fails whether or not anything listens at that address.
  EXPECT_LT(input->io_open(input.get(), &nested, "http://127.0.0.1:9/segment.ts", AVIO_FLAG_READ, nullptr), 0);
  EXPECT_EQ(nested, nullptr);
  // A local file still opens through the same context, which shows that the refusal above was for
  // the protocol and not for nested opens in general.
  ASSERT_EQ(input->io_open(input.get(), &nested, "input.wav", AVIO_FLAG_READ, nullptr), 0);
  EXPECT_EQ(input->io_close2(input.get(), nested), 0);
}

}  // namespace
}  // namespace zephrion::test
