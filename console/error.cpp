// The error context, the error texts and the abort report.

#include "console/error.h"

#include <atomic>

#include "console/runtime_platform.h"

namespace {

// Read from signal handlers and from the thread that reports an interrupt, so
// every piece is a lock-free atomic.
std::atomic<int32_t> g_error_number{0};
std::atomic<const char*> g_module{nullptr};
std::atomic<const char*> g_procedure{nullptr};

const char* const kErrorTexts[] = {
    "",
    "illegal function call",
    "file not found",
    "file I/O error",
    "out of memory",
    "illegal resume",
    "out of bounds array access",
    "null pointer access",
    "no priviledges",
    "\"interrupted\" signal",
    "\"illegal instruction\" signal",
    "\"floating point error\" signal",
    "\"segmentation violation\" signal",
    "\"termination request\" signal",
    "\"abnormal termination\" signal",
    "\"quit request\" signal",
    "return without gosub",
    "end of file",
};
constexpr int32_t kErrorTextCount = static_cast<int32_t>(sizeof kErrorTexts / sizeof kErrorTexts[0]);

constexpr size_t kReportLimit = 1023;

// Appends to a fixed buffer and silently drops what does not fit, so that a
// long name cuts the report instead of overrunning the buffer.
class ReportWriter {
 public:
  explicit ReportWriter(char* out) : out_(out) {}

  void Text(const char* text) {
    if (text == nullptr) return;
    for (; *text != '\0' && length_ < kReportLimit; ++text) out_[length_++] = *text;
  }

  // Hand-written so that no locale and no formatting library is involved.
  void Decimal(int32_t n) {
    char digits[12];
    size_t count = 0;
    // Work in the negative range: it holds the most negative value as well.
    int64_t value = n;
    const bool negative = value < 0;
    if (!negative) value = -value;
    do {
      digits[count++] = static_cast<char>('0' - value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) digits[count++] = '-';
    while (count > 0 && length_ < kReportLimit) out_[length_++] = digits[--count];
  }

  size_t Finish() {
    out_[length_] = '\0';
    return length_;
  }

 private:
  char* out_;
  size_t length_ = 0;
};

}  // namespace

// Set and read on every received byte; no ordering with other data is
// needed, so the cheapest atomic access will do.
int32_t SetErrorNumber(int32_t n) {
  g_error_number.store(n, std::memory_order_relaxed);
  return n;
}

int32_t ErrorNumber() { return g_error_number.load(std::memory_order_relaxed); }

const char* SetErrorModule(const char* name) { return g_module.exchange(name); }
const char* SetErrorProcedure(const char* name) { return g_procedure.exchange(name); }
const char* ErrorModule() { return g_module.load(); }
const char* ErrorProcedure() { return g_procedure.load(); }

const char* ErrorText(int32_t n) {
  if (n < 0 || n >= kErrorTextCount) return nullptr;
  return kErrorTexts[n];
}

ErrorScope::ErrorScope(const char* module, const char* procedure)
    : previous_module_(SetErrorModule(module)), previous_procedure_(SetErrorProcedure(procedure)) {}

ErrorScope::~ErrorScope() {
  SetErrorProcedure(previous_procedure_);
  SetErrorModule(previous_module_);
}

size_t FormatAbortReport(int32_t n, const char* module, const char* procedure, char* out) {
  ReportWriter report(out);
  report.Text("\nAborting due to runtime error ");
  report.Decimal(n);
  const char* text = ErrorText(n);
  if (text != nullptr) {
    report.Text(" (");
    report.Text(text);
    report.Text(")");
  }
  report.Text(" in ");
  report.Text(module);
  report.Text("::");
  report.Text(procedure);
  report.Text("()\n\n");
  return report.Finish();
}

std::string BuildAbortReport(int32_t n, const char* module, const char* procedure) {
  char buffer[kReportLimit + 1];
  const size_t length = FormatAbortReport(n, module, procedure, buffer);
  return std::string(buffer, length);
}

void AbortReport(int32_t n) {
  char report[kReportLimit + 1];
  const size_t size = FormatAbortReport(n, ErrorModule(), ErrorProcedure(), report);
  EndProcessWithMessage(n, report, size);
}
