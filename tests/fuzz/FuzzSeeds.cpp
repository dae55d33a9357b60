// FuzzSeeds FOLDER: writes the first corpus of every fuzz target into FOLDER/<target>/ and its dictionary
// as FOLDER/<target>.dict. Media targets start from the test generator's clips in every container it
// writes (small pictures, well under a second, cut to at most 48 KB); the catalogue target from the
// catalogue's own files; the options target from option texts and command lines of the kinds the
// encoder component and the command line pass.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/OptionTable.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/ClipWriter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"

namespace zephrion::fuzz {
namespace {
namespace fs = std::filesystem;

constexpr size_t kLargestSeed = 48 * 1024;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The clips of the test suites and the further containers the generator writes, each small.
std::vector<test::TClipSpec> SeedClips() {
  std::vector<test::TClipSpec> clips;
  for (const test::TTestClip clip : test::kAllTestClips) clips.push_back(test::ClipSpec(clip));
  const auto add = [&clips](const char* fileName, const char* video, const char* audio, const char* subtitle = "") {
    test::TClipSpec spec;
    spec.FileName = fileName;
    spec.VideoCodec = video;
    spec.AudioCodec = audio;
    spec.SubtitleCodec = subtitle;
    clips.push_back(spec);
  };
  add("flv_flv1_mp3.flv", "flv", "libmp3lame");
  add("mpg_mpeg1_mp2.mpg", "mpeg1video", "mp2");
  add("ogg_theora_vorbis.ogg", "libtheora", "libvorbis");
  add("webm_vp8_opus.webm", "libvpx", "libopus");
  add("m4a_aac.m4a", "", "aac");
  add("mkv_mpeg4_pcm_srt.mkv", "mpeg4", "pcm_s16le", "srt");
  add("avi_mjpeg_pcm.avi", "mjpeg", "pcm_s16le");
  add("mp4_mpeg4_aac_movtext.mp4", "mpeg4", "aac", "mov_text");
  add("ts_h264_aac_dvbsub.ts", "libx264", "aac", "dvbsub");
  for (test::TClipSpec& spec : clips) {
    spec.Width = 96;
    spec.Height = 64;
    spec.Seconds = 0.5;
    spec.SampleRate = 22050;
  }
  return clips;
}

// The bytes of each seed clip, with its extension.
std::vector<std::pair<std::string, std::string>> WriteSeedClips() {
  std::vector<std::pair<std::string, std::string>> files;
  test::TScratchFolder folder;
  for (const test::TClipSpec& spec : SeedClips()) {
    const std::string path = folder.Name(spec.FileName);
    try {
      test::WriteClip(spec, av::av_guess_format(nullptr, spec.FileName.c_str(), nullptr), path);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "FuzzSeeds: %s skipped: %s\n", spec.FileName.c_str(), error.what());
      continue;
    }
    std::string bytes = ReadFile(path);
    if (bytes.size() > kLargestSeed) bytes.resize(kLargestSeed);
    files.emplace_back(fs::path(spec.FileName).extension().string().substr(1), bytes);
    std::printf("FuzzSeeds: %s, %zu bytes\n", spec.FileName.c_str(), bytes.size());
  }
  return files;
}

void WriteMediaSeeds(const fs::path& root) {
  int index = 0;
  for (const auto& [extension, bytes] : WriteSeedClips()) {
    const std::string name = std::to_string(index++) + "-" + extension;
    WriteFile(root / "decoder" / name, bytes);
    // The head alone as well: damage at the end of a file is the commonest kind.
    WriteFile(root / "decoder" / (name + "-head"), bytes.substr(0, bytes.size() / 3));
    const char extensionIndex = static_cast<char>(MediaReportExtensionIndex(extension));
    WriteFile(root / "media-report" / name, std::string(1, extensionIndex) + bytes);
    WriteFile(root / "media-report" / (name + "-thumbnail"), std::string(1, extensionIndex | '\x80') + bytes);
    // The null muxer with the default codecs; an AVI with MPEG-4 and MP2 at a forced size; a Matroska
    // file with both streams copied.
    for (const std::string& header : {std::string("\x00\x00", 2), std::string("\x49\x01"), std::string("\x9A\x00", 2)})
      WriteFile(root / "engine-run" / (name + "-" + std::to_string(static_cast<uint8_t>(header[0]))),
                header + extensionIndex + bytes);
  }
}

// One profile of the catalogue with its first video and audio codec files, as the catalogue target's
// four parts: the references point at the target's own file names.
void WriteCatalogSeeds(const fs::path& root, const fs::path& profileDir) {
  const std::span<const char* const> names = CatalogFileNames();
  const std::regex videoChoice(R"((<vcodec[^>]*>[\s\S]*?href=")([^"]+)("))");
  const std::regex audioChoice(R"((<acodec[^>]*>[\s\S]*?href=")([^"]+)("))");
  const std::regex anyVideo(R"(codecs[/\\]video[/\\][^"]+)");
  const std::regex anyAudio(R"(codecs[/\\]audio[/\\][^"]+)");
  int index = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(profileDir / "profiles")) {
    const std::string profile = ReadFile(entry.path());
    std::smatch video, audio;
    const bool hasVideo = std::regex_search(profile, video, videoChoice);
    const bool hasAudio = std::regex_search(profile, audio, audioChoice);
    std::string parts[4];
    parts[0] =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<general>\n  <name>general</name>\n  <catalog>\n"
        "    <item name=\"general\" icon=\"0\" viewname=\"x\">\n      <profile href=\"" +
        std::string(names[1]) + "\"/>\n    </item>\n  </catalog>\n</general>\n";
    parts[1] = std::regex_replace(std::regex_replace(profile, anyVideo, names[2]), anyAudio, names[3]);
    // References may separate folders either way.
    const auto codecFile = [&profileDir](std::string reference) {
      std::replace(reference.begin(), reference.end(), '\\', '/');
      return ReadFile(profileDir / reference);
    };
    if (hasVideo) parts[2] = codecFile(video[2].str());
    if (hasAudio) parts[3] = codecFile(audio[2].str());
    std::string input = parts[0];
    for (int part = 1; part < 4; ++part) input += '\0' + parts[part];
    WriteFile(root / "catalog" / (std::to_string(index++) + "-" + entry.path().stem().string()), input);
  }
}

void WriteOptionSeeds(const fs::path& root) {
  // Byte 0: bit 0 command-line arguments, bit 1 stream options, bit 2 an input first, bit 3 join.
  const std::pair<char, std::string> seeds[] = {
      {'\x06', "vcodec=mpeg4\nb=800k\ns=320x240\nr=25\nacodec=mp2\nab=128k\nar=44100\nac=2"},
      {'\x06', "vcodec=libx264<CRLF>vpre=medium<CRLF>crf=23<CRLF>profile=main<CRLF>g=250<CRLF>bf=2"},
      {'\x04', "target=pal-dvd\naspect=16:9\nmuxrate=10080000\npacketsize=2048"},
      {'\x0C', "map=0:0\r\nmap=0:1\r\nmetadata=title=x\r\nss=00:00:01.5\r\nt=2.5\r\nitsoffset=1\r\nitsscale=0:2"},
      {'\x06', "croptop=10\ncropbottom=10\ncropleft=4\ncropright=4\nsameq=1\nqscale=3\ndeinterlace=1"},
      {'\x02', "intra_matrix=8,16,19,22,26,27,29,34\nvtag=XVID\npix_fmt=yuv420p\nvsync=2\nasync=1\nvol=512"},
      {'\x04', "f=image2\nvframes=1\nvcodec=png\ns=1x1"},
      {'\x05', "-f\nmp4\n-i\nx\n-vcodec\nmpeg4\n-s\n160x120\n-aspect\n4:3\n-acodec\naac\nout.mp4"},
      {'\x05', "-i\nx\n-ss\n0.1\n-t\n1\n-vn\n-acodec\nlibmp3lame\n-ab\n64k\n-ar\n22050\nout.mp3"},
      {'\x05', "-i\nx\n-map\n0.0\n-map\n0.1\n-vcodec\ncopy\n-acodec\ncopy\nout.mkv\n-newvideo\nout2.avi"},
      {'\x05', "-i\nx\n-target\nntsc-vcd\nout.mpg"},
      {'\x05', "-i\nx\n-vcodec\nmpeg2video\n-intra\n-qscale\n2\n-streamid\n0:33\n-dframes\n3\nout.ts"},
  };
  int index = 0;
  for (const auto& [mode, text] : seeds) WriteFile(root / "options" / std::to_string(index++), mode + text);
}

// Every option name of the engine's table in both spellings, and values the handlers read.
std::string OptionsDictionary() {
  std::ostringstream dictionary;
  for (const TOptionRow& row : OptionRows()) dictionary << "\"" << row.Name << "=\"\n\"-" << row.Name << "\\x0a\"\n";
  for (const char* value :
       {"<CRLF>",    "\\x0d\\x0a", "copy", "list",   "0:0",   "0.1", "16:9",   "4:3",          "pal-dvd",
        "ntsc-svcd", "film-vcd",   "dv50", "vcd",    "1000K", "k",   "M",      "00:00:01.500", "now",
        "yuv420p",   "s16",        "fltp", "image2", "null",  "nut", "mpegts", "ignore_me",    "default"})
    dictionary << "\"" << value << "\"\n";
  return dictionary.str();
}

}  // namespace
}  // namespace zephrion::fuzz

int main(int argc, char** argv) {
  using namespace zephrion;
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: FuzzSeeds FOLDER\n");
    return 2;
  }
  GetLogger().SetLogLevel(llQuiet);
  if (!LoadLibs(kEngineLibraries)) {
    std::fprintf(stderr, "%s\n", GetLastLoadError().c_str());
    return 1;
  }
  const fs::path root = argv[1];
  fuzz::WriteMediaSeeds(root);
  fuzz::WriteCatalogSeeds(root, ZEPHRION_PROFILE_DIR);
  fuzz::WriteOptionSeeds(root);
  const fs::path dictionaries = ZEPHRION_FUZZ_DICTIONARIES;
  const std::string media = fuzz::ReadFile(dictionaries / "media.dict");
  for (const char* target : {"decoder", "media-report", "engine-run"})
    fuzz::WriteFile(root / (std::string(target) + ".dict"), media);
  fuzz::WriteFile(root / "catalog.dict", fuzz::ReadFile(dictionaries / "catalog.dict"));
  fuzz::WriteFile(root / "options.dict", fuzz::OptionsDictionary());
  return 0;
}
