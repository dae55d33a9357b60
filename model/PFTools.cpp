/*
 * Turns durations and byte counts into display text, cuts marked values out of longer text, draws
 * random letters and searches folders by extension. FindFiles prepares the folder and the
 * extension text once; CollectFiles then calls itself for each sub-folder, adding to one shared
 * result list and one shared set of visited folders. A folder that cannot be resolved or opened is
 * skipped, and the files found so far are kept.
 */
#include "model/PFTools.h"
#include "media/TextParsing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

namespace zephrion {
namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The extension of a file name from its last dot, dot included; empty when the name has no dot.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Walks one folder in the order the file system gives; Visited holds the folders already searched, so a
// link back up the tree is not followed round and round.
void CollectFiles(const std::string& folder, const std::string& upperExtensions,
                  std::set<std::filesystem::path>& visited, TStringList& files) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
  // The canonical path has its links resolved, so two routes to one folder compare equal; insert
  // then reports false for the second and the walk stops there.
  if (error || !visited.insert(canonical).second) return;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(error)) {
      // Names are joined directly to the folder, so the slash added here is what the next level
      // relies on.
      CollectFiles(folder + name + "/", upperExtensions, visited, files);
      continue;
    }
    const std::string extension = UpperCase(ExtensionOf(name));
    // The dot is part of the search: "clip.mp4" looks for ".MP4". A name without a dot must be
    // excluded first, because an empty text is found in every string.
    if (!extension.empty() && upperExtensions.find(extension) != std::string::npos) files.push_back(folder + name);
  }
}

}  // namespace

std::string TPFTools::FormatDuration(int64_t microseconds) {
  const int64_t seconds = microseconds / 1000000;
  const auto hours = static_cast<long long>(seconds / 60 / 60);
  const auto minutes = static_cast<long long>((seconds / 60) % 60);
  const auto secondsOfMinute = static_cast<long long>(seconds % 60);
  // The rest below a millisecond is cut off, not rounded: 3723456789 microseconds are 3723 seconds
  // and 456 milliseconds, giving "01:02:03.456".
  const auto milliseconds = static_cast<long long>((microseconds % 1000000) * 1000 / 1000000);
  char text[64];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld", hours, minutes, secondsOfMinute, milliseconds);
  return text;
}

std::string TPFTools::Trim(const std::string& text) { return TrimControls(text); }

std::string TPFTools::ExtractBetween(const std::string& text, const std::string& startMarker,
                                     const std::string& endMarker) {
  // Positions as the 1-based character counting of the original: an absent start marker puts the value's
  // start at the character numbered by the marker's length.
  const size_t found = startMarker.empty() ? std::string::npos : text.find(startMarker);
  const size_t position = found == std::string::npos ? 0 : found + 1;
  const size_t startCharacter = position + startMarker.size();
  // A six-character marker found at index 4 gives position 5, character 11 and start 10, just past
  // the marker. An empty start marker gives start 0, the beginning of the text.
  const size_t start = startCharacter == 0 ? 0 : startCharacter - 1;
  if (start >= text.size() || endMarker.empty()) return {};
  const size_t end = text.find(endMarker, start);
  if (end == std::string::npos) return {};
  return text.substr(start, end - start);
}

std::string TPFTools::RandomLetters(int count) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device source;
  // Both bounds are included, so 0 to 51 reaches all 52 letters but not the array's terminating
  // zero.
  std::uniform_int_distribution<int> pick(0, 51);
  std::string letters;
  for (int i = 0; i < count; ++i) letters += kLetters[pick(source)];
  return letters;
}

std::string TPFTools::FormatSize(int64_t bytes) {
  constexpr double kKilo = 1024.0;
  constexpr int64_t kTera = int64_t{1} << 40;
  constexpr int64_t kGiga = int64_t{1} << 30;
  constexpr int64_t kMega = int64_t{1} << 20;
  char text[64];
  const auto value = static_cast<double>(bytes);
  // Tested from the largest unit down, so the first match decides: 1572864 bytes miss the GB
  // limit, pass the MB one and give "1.50MB".
  if (bytes > kTera)
    std::snprintf(text, sizeof text, "%.2fTB", value / static_cast<double>(kTera));
  else if (bytes >= kGiga)
    std::snprintf(text, sizeof text, "%.2fGB", value / static_cast<double>(kGiga));
  else if (bytes >= kMega)
    std::snprintf(text, sizeof text, "%.2fMB", value / static_cast<double>(kMega));
  else if (bytes >= 1024)
    std::snprintf(text, sizeof text, "%.2fKB", value / kKilo);
  else
    return {};
  return text;
}

TStringList TPFTools::FindFiles(const std::string& folder, const std::string& extensions) {
  std::string base = TPFTools::Trim(folder);
  // CollectFiles needs a folder that ends in a slash.
  if (base.empty() || base.back() != '/') base += '/';
  TStringList files;
  std::error_code error;
  if (!std::filesystem::is_directory(base, error)) return files;
  std::set<std::filesystem::path> visited;
  CollectFiles(base, UpperCase(extensions), visited, files);
  return files;
}

}  // namespace zephrion
