// The fuzz targets: each runs one input of arbitrary bytes through one part of the system. The libFuzzer
// programs of the fuzz build call them, and so does the regression suite, which replays the inputs the
// fuzzers once found in every build. No input may crash, leak, hang or write outside the target's scratch
// folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zephrion::fuzz {

// Loads the media libraries and keeps the process-wide log quiet; aborts with the loader's text when they
// do not load (nothing can be fuzzed then).
void StartFuzzing();

// Bytes opened from memory, described and decoded picture by picture.
void FuzzDecoder(const uint8_t* data, size_t size);
// Byte 0 picks the file's extension, the rest is the file: probed into a list item the way the batch
// service probes a file (facts, the information report, the report read back), with byte 0's top bit
// asking for the thumbnail.
void FuzzMediaReport(const uint8_t* data, size_t size);
// Up to four catalogue files separated by NUL bytes (the root file, a profile, a video codec and an audio
// codec file, see CatalogFileNames): loaded, every profile and choice applied to an item, and the item's
// option records built and handed to an encoder task over a small clip.
void FuzzCatalog(const uint8_t* data, size_t size);
// Byte 0 picks how the rest is read: bit 0 clear, an option text block ("name=value" lines, bit 1: with
// the stream options); bit 0 set, command-line arguments one per line ("-name" and its value, "-i" opens
// a small clip, a bare word is an output whose extension it gives). The options then meet an input and
// an output the way a job meets them.
void FuzzOptions(const uint8_t* data, size_t size);
// Bytes 0 and 1 pick the output (container, codecs, size, rates, start), byte 2 the input's extension as
// FuzzMediaReport's byte 0 does, the rest is the input: a short conversion of it runs through decode,
// filters and encode into a scratch file or the null muxer.
void FuzzEngineRun(const uint8_t* data, size_t size);

struct TFuzzTarget {
  const char* Name;  // the program is "fuzz-" + Name
  void (*Run)(const uint8_t* data, size_t size);
};
std::span<const TFuzzTarget> FuzzTargets();

// The extensions FuzzMediaReport's byte 0 picks from (by its low 7 bits, modulo their count), and the
// index of Extension among them (0 when it is not one).
std::span<const char* const> MediaReportExtensions();
uint8_t MediaReportExtensionIndex(const std::string& extension);

// The files FuzzCatalog writes its parts to, below the catalogue folder, in part order.
std::span<const char* const> CatalogFileNames();

}  // namespace zephrion::fuzz
