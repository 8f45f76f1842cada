#include "files/disk_file.h"

#include "console/error.h"

namespace {

constexpr int kEndOfData = 26;  // the DOS end-of-file byte ends text data

// One disk file. Text is read by our own code over binary reads, so that
// both platforms read INI files identically: CR LF is read as LF and a
// byte 26 ends the data.
class DiskFile : public OpenFile {
 public:
  DiskFile(std::FILE* stream, std::unique_ptr<char[]> buffer, FileMode mode, int64_t size)
      : stream_(stream), buffer_(std::move(buffer)), mode_(mode), size_(size) {}
  ~DiskFile() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }

  FileKind Kind() const override { return FileKind::Disk; }

  int AtEnd() override {
    SetErrorNumber(0);
    if (ended_) return -1;
    if (mode_ == FileMode::Input && consumed_ >= size_) return -1;
    return 0;
  }

  int32_t LineInput(std::string* line) override {
    line->clear();
    if (ended_) return 0;
    for (;;) {
      int c = NextByte();
      if (c < 0) {
        // A last line without LF is still a line; a CR that ends the data
        // is the half of a line end that never came.
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return 0;
      }
      if (c == '\n') {
        if (!line->empty() && line->back() == '\r') line->pop_back();
        break;
      }
      line->push_back(static_cast<char>(c));
    }
    // Look one byte ahead, so that the at-end test answers true right after
    // the last line and a reader never gets a phantom empty line.
    NoteEndAhead();
    return 0;
  }

  int32_t Print(const char* data, size_t size) override {
    if (std::fwrite(data, 1, size, stream_) != size) return 3;
    return 0;
  }

  int32_t Flush() override { return std::fflush(stream_) == 0 ? 0 : 3; }

  int32_t Close() override {
    // Buffered bytes are written by fclose; its own result is not looked at.
    std::fclose(stream_);
    stream_ = nullptr;
    return 0;
  }

  void NoteEndAhead() {
    int c = std::getc(stream_);
    if (c == EOF || c == kEndOfData) {
      ended_ = true;
    } else {
      std::ungetc(c, stream_);
    }
  }

 private:
  // The next byte of the text, or -1 when the data has ended (end of the
  // file, a read error, or a byte 26).
  int NextByte() {
    int c = std::getc(stream_);
    if (c == EOF || c == kEndOfData) {
      ended_ = true;
      return -1;
    }
    ++consumed_;
    if (c == '\r') {
      int next = std::getc(stream_);
      if (next == '\n') {
        ++consumed_;
        return '\n';
      }
      if (next != EOF) std::ungetc(next, stream_);
    }
    return c;
  }

  std::FILE* stream_;
  std::unique_ptr<char[]> buffer_;  // must outlive the stream
  FileMode mode_;
  int64_t size_;
  int64_t consumed_ = 0;  // bytes of the file taken so far
  bool ended_ = false;
};

}  // namespace

int32_t OpenDiskEntry(const std::string& name, FileMode mode,
                      std::unique_ptr<OpenFile>* entry) {
  if (mode == FileMode::Binary) return 1;  // binary mode is the serial port's
  std::FILE* stream = OpenDiskStream(name, mode == FileMode::Input ? "rb" : "ab");
  if (stream == nullptr) return 2;
  // glibc ignores the size when it allocates the buffer itself.
  std::unique_ptr<char[]> buffer(new char[kDiskBufferSize]);
  std::setvbuf(stream, buffer.get(), _IOFBF, kDiskBufferSize);
  int64_t size = 0;
  if (!SeekStreamEnd(stream, &size)) {
    std::fclose(stream);
    return 1;
  }
  if (mode == FileMode::Input && std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return 2;
  }
  auto file = std::make_unique<DiskFile>(stream, std::move(buffer), mode, size);
  if (mode == FileMode::Input) file->NoteEndAhead();  // a file that starts with byte 26
  *entry = std::move(file);
  return 0;
}
