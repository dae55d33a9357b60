#include "media/UnicodeIO.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "media/LibraryErrors.h"
#include "media/LibraryHolders.h"

namespace zephrion {
namespace {

constexpr size_t kUnicodePrefixLength = sizeof kUnicodePrefix - 1;
constexpr char kFileScheme[] = "file:";
constexpr size_t kFileSchemeLength = sizeof kFileScheme - 1;
constexpr int kIOBufferSize = 65536;
constexpr char kLocalFileWhitelist[] = "file,crypto,data";
// The characters the libraries accept in a protocol name before its ":".
constexpr char kSchemeCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

// ---- Character sets ----

class TConverter {
 public:
  TConverter(const char* to, const char* from) : Handle(::iconv_open(to, from)) {}
  ~TConverter() {
    if (Valid()) ::iconv_close(Handle);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  bool Valid() const { return Handle != reinterpret_cast<iconv_t>(-1); }

  // False when Input holds a character the target set has no code for (or is not valid in the source set).
  bool Convert(const std::string& input, std::string& output) {
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t produced = 0;
    bool flushing = false;  // the second step writes any closing shift sequence
    for (;;) {
      char* out = output.data() + produced;
      size_t outLeft = output.size() - produced;
      const size_t status =
          flushing ? ::iconv(Handle, nullptr, nullptr, &out, &outLeft) : ::iconv(Handle, &in, &inLeft, &out, &outLeft);
      produced = output.size() - outLeft;
      if (status == static_cast<size_t>(-1)) {
        if (errno != E2BIG) return false;
        output.resize(output.size() * 2);
        continue;
      }
      if (flushing) break;
      flushing = true;
    }
    output.resize(produced);
    return true;
  }

 private:
  iconv_t Handle;
};

const char* CurrentCharacterSet() { return ::nl_langinfo(CODESET); }

bool ConvertCharacterSet(const std::string& input, const char* to, const char* from, std::string& output) {
  TConverter converter(to, from);
  return converter.Valid() && converter.Convert(input, output);
}

bool IsUnicodeName(const std::string& name) {
  return name.size() > kUnicodePrefixLength && name.compare(0, kUnicodePrefixLength, kUnicodePrefix) == 0;
}

// ---- How the libraries read a name ----

// The protocol the libraries would look up for Name ("" when it has no scheme); of a nested "a+b:" the
// outer one.
std::string LibraryScheme(const std::string& name) {
  const size_t length = std::strspn(name.c_str(), kSchemeCharacters);
  if (length == 0 || length >= name.size() || name[length] != ':') return {};
  const std::string scheme = name.substr(0, length);
  return scheme.substr(0, scheme.find('+'));
}

bool IsLibraryProtocol(const std::string& scheme) {
  for (int output = 0; output <= 1; ++output) {
    void* iterator = nullptr;
    while (const char* protocol = av::avio_enum_protocols(&iterator, output)) {
      if (scheme == protocol) return true;
    }
  }
  return false;
}

bool IsRegularFile(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name an output is created under: a "file:" URL loses its scheme.
std::string OutputFileName(const std::string& name) {
  return name.compare(0, kFileSchemeLength, kFileScheme) == 0 ? name.substr(kFileSchemeLength) : name;
}

bool ListHasFile(const char* list) {
  const std::string_view names(list);
  size_t start = 0;
  for (;;) {
    const size_t comma = names.find(',', start);
    if (names.substr(start, comma - start) == "file") return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// A context (or the options of a nested open) that restricts protocols must allow "file" for the program
// to open a file on its behalf.
bool FileProtocolAllowed(const AVFormatContext* context, AVDictionary** options) {
  const char* whitelist = context != nullptr ? context->protocol_whitelist : nullptr;
  const char* blacklist = context != nullptr ? context->protocol_blacklist : nullptr;
  if (options != nullptr) {
    if (const AVDictionaryEntry* entry = av::av_dict_get(*options, "protocol_whitelist", nullptr, 0)) {
      whitelist = entry->value;
    }
    if (const AVDictionaryEntry* entry = av::av_dict_get(*options, "protocol_blacklist", nullptr, 0)) {
      blacklist = entry->value;
    }
  }
  return (whitelist == nullptr || ListHasFile(whitelist)) && (blacklist == nullptr || !ListHasFile(blacklist));
}

// ---- The file behind an I/O context ----

class TOwnFile {
 public:
  explicit TOwnFile(int descriptor) : Descriptor(descriptor) {}
  ~TOwnFile() { Close(); }
  TOwnFile(const TOwnFile&) = delete;
  TOwnFile& operator=(const TOwnFile&) = delete;
  int Get() const { return Descriptor; }
  int Close() {
    if (Descriptor < 0) return 0;
    const int status = ::close(Descriptor);
    Descriptor = -1;
    return status == 0 ? 0 : AVERROR(errno);
  }

 private:
  int Descriptor;
};

int ReadFile(void* opaque, uint8_t* buffer, int size) {
  const int descriptor = static_cast<TOwnFile*>(opaque)->Get();
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, static_cast<size_t>(size));
    if (count > 0) return static_cast<int>(count);
    if (count == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int WriteFile(void* opaque, uint8_t* buffer, int size) {
  const int descriptor = static_cast<TOwnFile*>(opaque)->Get();
  int written = 0;
  while (written < size) {
    const ssize_t count = ::write(descriptor, buffer + written, static_cast<size_t>(size - written));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return AVERROR(errno);
    written += static_cast<int>(count);
  }
  return written;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  const int descriptor = static_cast<TOwnFile*>(opaque)->Get();
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<int64_t>(status.st_size) : AVERROR(errno);
  }
  const off_t position = ::lseek(descriptor, static_cast<off_t>(offset), whence);
  return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

bool IsOwnIO(const AVIOContext* io) { return io != nullptr && io->seek == SeekFile; }

// Closes a context of ours or one the libraries opened (avio_open2 sets av_class); a caller's own custom
// context is left to its owner.
int CloseAnyIO(AVIOContext** io) {
  if (io == nullptr || *io == nullptr) return 0;
  if (IsOwnIO(*io)) return CloseFileIO(io);
  if ((*io)->av_class != nullptr) return av::avio_closep(io);
  return 0;
}

// ---- Further files opened by muxers and demuxers ----

using TIOOpen = decltype(AVFormatContext::io_open);
using TIOClose = decltype(AVFormatContext::io_close2);

struct TLibraryIOCallbacks {
  TIOOpen Open = nullptr;
  TIOClose Close = nullptr;
};

// The callbacks a fresh context of the loaded format library has; taken again when the library changes.
TLibraryIOCallbacks LibraryIOCallbacks() {
  static std::mutex lock;
  static decltype(av::avformat_alloc_context) source = nullptr;
  static TLibraryIOCallbacks callbacks;
  std::lock_guard<std::mutex> guard(lock);
  if (source != av::avformat_alloc_context) {
    const TFormatOutputPtr fresh(av::avformat_alloc_context());
    if (!fresh) return {};
    callbacks = {fresh->io_open, fresh->io_close2};
    source = av::avformat_alloc_context;
  }
  return callbacks;
}

int OpenNestedIO(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary** options) {
  const std::string name = url != nullptr ? url : "";
  const bool writing = (flags & AVIO_FLAG_WRITE) != 0;
  if (FileProtocolAllowed(context, options) && (writing ? IsOwnOutputName(name) : IsOwnInputName(name, nullptr))) {
    return OpenFileIO(io, writing ? OutputFileName(name) : name, flags);
  }
  const TIOOpen open = LibraryIOCallbacks().Open;
  return open != nullptr ? open(context, io, url, flags, options) : AVERROR(ENOSYS);
}

int CloseNestedIO(AVFormatContext* context, AVIOContext* io) {
  if (IsOwnIO(io)) return CloseFileIO(&io);
  const TIOClose close = LibraryIOCallbacks().Close;
  return close != nullptr ? close(context, io) : av::avio_closep(&io);
}

// Routes the context's further opens through the program's rules, unless its owner installed callbacks
// of their own.
void InstallNestedIO(AVFormatContext* context) {
  if (context->io_open == OpenNestedIO) return;
  const TLibraryIOCallbacks library = LibraryIOCallbacks();
  if (context->io_open != library.Open || context->io_close2 != library.Close) return;
  context->io_open = OpenNestedIO;
  context->io_close2 = CloseNestedIO;
}

}  // namespace

bool NeedsUnicodeName(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon != std::string::npos) {
    std::string scheme(1, ':');
    scheme.append(name, 0, colon).push_back(':');
    if (std::strstr(kKnownSchemes, scheme.c_str()) != nullptr) return false;
  }
  std::string narrow;
  std::string back;
  return !ConvertCharacterSet(name, CurrentCharacterSet(), "UTF-8", narrow) ||
         !ConvertCharacterSet(narrow, "UTF-8", CurrentCharacterSet(), back) || back != name;
}

std::string ToLibraryFileName(const std::string& name) {
  if (NeedsUnicodeName(name)) return kUnicodePrefix + name;
  std::string narrow;
  return ConvertCharacterSet(name, CurrentCharacterSet(), "UTF-8", narrow) ? narrow : name;
}

std::string FromLibraryFileName(const std::string& name) {
  if (IsUnicodeName(name)) return name.substr(kUnicodePrefixLength);
  std::string wide;
  return ConvertCharacterSet(name, "UTF-8", CurrentCharacterSet(), wide) ? wide : name;
}

std::string LocalFileName(const std::string& name) {
  if (IsUnicodeName(name)) return FromLibraryFileName(name);
  const std::string fileName = OutputFileName(name);
  if (fileName.size() != name.size() || IsRegularFile(name)) return fileName;
  const std::string scheme = LibraryScheme(name);
  return !scheme.empty() && IsLibraryProtocol(scheme) ? std::string() : name;
}

bool IsOwnInputName(const std::string& name, const AVInputFormat* inputFormat) {
  if (inputFormat != nullptr && (inputFormat->flags & AVFMT_NOFILE) != 0) return false;
  if (IsUnicodeName(name) || IsRegularFile(name)) return true;
  // A prefix the libraries would take for an unknown protocol: they could not open it at all, so it is a
  // local name that does not exist (or is no file), and the program's open reports it as such.
  const std::string scheme = LibraryScheme(name);
  return !scheme.empty() && !IsLibraryProtocol(scheme);
}

bool IsOwnOutputName(const std::string& name) {
  if (IsUnicodeName(name)) return true;
  const std::string fileName = OutputFileName(name);
  if (fileName.size() == name.size()) {
    const std::string scheme = LibraryScheme(name);
    if (!scheme.empty() && IsLibraryProtocol(scheme)) return false;
  }
  return !fileName.empty() && IsFolder(ParentFolder(fileName));
}

int OpenFileIO(AVIOContext** io, const std::string& name, int flags) {
  *io = nullptr;
  const std::string fileName = IsUnicodeName(name) ? FromLibraryFileName(name) : name;
  const bool reading = (flags & AVIO_FLAG_READ) != 0;
  const bool writing = (flags & AVIO_FLAG_WRITE) != 0;
  int mode = O_CLOEXEC;
  if (writing)
    mode |= (reading ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  else
    mode |= O_RDONLY | O_NONBLOCK;  // a named pipe must not hold the open until a writer comes

  auto file = std::make_unique<TOwnFile>(::open(fileName.c_str(), mode, 0666));
  if (file->Get() < 0) return AVERROR(errno);
  struct stat status {};
  if (::fstat(file->Get(), &status) != 0) return AVERROR(errno);
  if (S_ISDIR(status.st_mode)) return AVERROR(EISDIR);
  if (!writing) {
    if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode) && !S_ISBLK(status.st_mode)) return kErrorNotAFile;
    const int flags = ::fcntl(file->Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file->Get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return AVERROR(errno);
  }

  TAvMemoryPtr<unsigned char> buffer(static_cast<unsigned char*>(av::av_malloc(kIOBufferSize)));
  if (!buffer) return AVERROR(ENOMEM);
  AVIOContext* context = av::avio_alloc_context(buffer.get(), kIOBufferSize, writing ? 1 : 0, file.get(),
                                                reading ? ReadFile : nullptr, writing ? WriteFile : nullptr, SeekFile);
  if (context == nullptr) return AVERROR(ENOMEM);
  static_cast<void>(buffer.release());  // the context owns it now
  // Pipes and devices cannot seek: muxers and demuxers then work in one pass.
  if (::lseek(file->Get(), 0, SEEK_CUR) < 0) context->seekable = 0;
  static_cast<void>(file.release());  // the context's opaque pointer owns it; CloseFileIO takes it back
  *io = context;
  return 0;
}

int CloseFileIO(AVIOContext** io) {
  if (io == nullptr || *io == nullptr) return 0;
  if (!IsOwnIO(*io)) return CloseAnyIO(io);
  AVIOContext* context = *io;
  int result = 0;
  if (context->write_flag) {
    av::avio_flush(context);
    result = context->error;
  }
  const std::unique_ptr<TOwnFile> file(static_cast<TOwnFile*>(context->opaque));
  const int closed = file->Close();
  if (result == 0) result = closed;
  av::av_freep(&context->buffer);
  av::avio_context_free(io);
  return result;
}

int LocalInputRefusal(const std::string& name) {
  std::string path = IsUnicodeName(name) ? FromLibraryFileName(name) : name;
  if (path.rfind("file:", 0) == 0) path.erase(0, 5);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  if (S_ISDIR(status.st_mode)) return AVERROR(EISDIR);
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return kErrorNotAFile;
  return 0;
}

int OpenInputFormat(AVFormatContext** context, const std::string& name, const AVInputFormat* format,
                    AVDictionary** options) {
  // A context the caller supplies is consumed like avformat_open_input does: it is freed on failure.
  AVFormatContext* supplied = *context;
  *context = nullptr;
  if (format == nullptr || (format->flags & AVFMT_NOFILE) == 0) {
    const int refused = LocalInputRefusal(name);
    if (refused < 0 && (supplied == nullptr || supplied->pb == nullptr)) {
      av::avformat_free_context(supplied);
      return refused;
    }
  }
  TFileIOPtr file;
  if ((supplied == nullptr || supplied->pb == nullptr) && IsOwnInputName(name, format) &&
      FileProtocolAllowed(supplied, options)) {
    AVIOContext* io = nullptr;
    const int result = OpenFileIO(&io, name, AVIO_FLAG_READ);
    if (result < 0) {
      av::avformat_free_context(supplied);
      return result;
    }
    file.reset(io);
  }
  AVFormatContext* opened = supplied != nullptr ? supplied : av::avformat_alloc_context();
  if (opened == nullptr) return AVERROR(ENOMEM);
  InstallNestedIO(opened);
  if (file) {
    opened->pb = file.get();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    // What the libraries' own file protocol allows a local file to open further (a playlist must not
    // reach out to the network), unless the caller chose otherwise.
    const bool chosen = opened->protocol_whitelist != nullptr ||
                        (options != nullptr && av::av_dict_get(*options, "protocol_whitelist", nullptr, 0) != nullptr);
    if (!chosen) opened->protocol_whitelist = av::av_strdup(kLocalFileWhitelist);
  }
  // On failure the library frees the context but leaves a custom I/O context to its owner (File).
  const int result = av::avformat_open_input(&opened, name.c_str(), format, options);
  if (result < 0) return result;
  static_cast<void>(file.release());  // closed by CloseInputFormat from now on
  *context = opened;
  return 0;
}

void CloseInputFormat(AVFormatContext** context) {
  if (context == nullptr || *context == nullptr) return;
  AVIOContext* io =
      ((*context)->flags & AVFMT_FLAG_CUSTOM_IO) != 0 && IsOwnIO((*context)->pb) ? (*context)->pb : nullptr;
  av::avformat_close_input(context);
  CloseFileIO(&io);
}

int OpenOutputIO(AVFormatContext* context, const std::string& name) {
  if (context == nullptr || context->oformat == nullptr) return AVERROR(EINVAL);
  InstallNestedIO(context);
  if ((context->oformat->flags & AVFMT_NOFILE) != 0) return 0;
  CloseOutputIO(context);
  if (IsOwnOutputName(name)) {
    const int result = OpenFileIO(&context->pb, OutputFileName(name), AVIO_FLAG_WRITE);
    if (result == 0) context->flags |= AVFMT_FLAG_CUSTOM_IO;
    return result;
  }
  return av::avio_open2(&context->pb, name.c_str(), AVIO_FLAG_WRITE, &context->interrupt_callback, nullptr);
}

int CloseOutputIO(AVFormatContext* context) {
  if (context == nullptr || context->pb == nullptr) return 0;
  if (context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) != 0) return 0;
  const int result = CloseAnyIO(&context->pb);
  if (context->pb == nullptr) context->flags &= ~AVFMT_FLAG_CUSTOM_IO;
  return result;
}

}  // namespace zephrion
