// SPDX-License-Identifier: Apache-2.0
// The trace log.  Every line or block is one open-append-close cycle in mode
// "a+b", so each line is on disk when the call that wrote it returns, other
// processes may move or delete the file between writes, and no line-end
// translation ever adds a carriage return.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"
#include "platform/clock.h"

namespace {

struct MissingCapability {
  scc::Long bit;
  const char* line;
};

// The capabilities_ the report covers, in its order.
const MissingCapability kReported[] = {
    {scc::SCC_CAP_REMOVE, "No SCC_CAP_REMOVE\n"},
    {scc::SCC_CAP_RENAME, "No SCC_CAP_RENAME\n"},
    {scc::SCC_CAP_DIFF, "No SCC_CAP_DIFF\n"},
    {scc::SCC_CAP_HISTORY, "No SCC_CAP_HISTORY\n"},
    {scc::SCC_CAP_PROPERTIES, "No SCC_CAP_PROPERTIES\n"},
    {scc::SCC_CAP_GETCOMMANDOPTIONS, "No SCC_CAP_GETCOMMANDOPTIONS\n"},
    {scc::SCC_CAP_QUERYINFO, "No SCC_CAP_QUERYINFO\n"},
    {scc::SCC_CAP_GETEVENTS, "No SCC_CAP_GETEVENTS\n"},
    {scc::SCC_CAP_GETPROJPATH, "No SCC_CAP_GETPROJPATH\n"},
    {scc::SCC_CAP_ADDFROMSCC, "No SCC_CAP_ADDFROMSCC\n"},
    {scc::SCC_CAP_COMMENTCHECKOUT, "No SCC_CAP_COMMENTCHECKOUT\n"},
    {scc::SCC_CAP_COMMENTCHECKIN, "No SCC_CAP_COMMENTCHECKIN\n"},
    {scc::SCC_CAP_COMMENTADD, "No SCC_CAP_COMMENTADD\n"},
    {scc::SCC_CAP_COMMENTREMOVE, "No SCC_CAP_COMMENTREMOVE\n"},
    {scc::SCC_CAP_TEXTOUT, "No SCC_CAP_TEXTOUT\n"},
    {scc::SCC_CAP_ADD_STORELATEST, "No SCC_CAP_ADD_STORELATEST\n"},
    {scc::SCC_CAP_HISTORY_MULTFILE, "No SCC_CAP_HISTORY_MULTFILE\n"},
    {scc::SCC_CAP_IGNORECASE, "No SCC_CAP_IGNORECASE\n"},
    {scc::SCC_CAP_IGNORESPACE, "No SCC_CAP_IGNORESPACE\n"},
    {scc::SCC_CAP_POPULATELIST, "No SCC_CAP_POPULATELIST\n"},
    {scc::SCC_CAP_COMMENTPROJECT, "No SCC_CAP_COMMENTPROJECT\n"},
    {scc::SCC_CAP_DIFFALWAYS, "No SCC_CAP_DIFFALWAYS\n"},
    {scc::SCC_CAP_GET_NOUI, "No SCC_CAP_GET_NOUI\n"},
    {scc::SCC_CAP_REENTRANT, "No SCC_CAP_REENTRANT\n"},
};

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm now() {
  // The system clock, not time(): on Linux time() reads the kernel's coarse
  // clock, which can still show the previous second for a few milliseconds
  // after the precise clock other programs read has passed it, and so would
  // stamp a line earlier than an event that came before it.
  std::tm local{};
  platform::localTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()),
                      &local);
  return local;
}

}  // namespace

void SccInterface::traceUnstamped(const std::string& text) {
  // A file that cannot be opened drops the text without a word.
  if (!tracing_) return;
  std::FILE* out = std::fopen(traceFile_.c_str(), "a+b");
  if (out == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

void SccInterface::setTracing(std::int32_t level, const char* file) {
  traceLevel_ = level;
  tracing_ = false;
  traceFile_.clear();
  if (file != nullptr) {
    // Without memory for the name, tracing stays off.
    try {
      traceFile_ = file;
      tracing_ = true;
    } catch (const std::bad_alloc&) {
    }
  }
  if (traceLevel_ < kLevelCalls) return;
  trace(formatText("%s%s level=%ld", "Setting tracing in ", traceFile_.c_str(),
                   static_cast<long>(traceLevel_))
            .c_str());
  traceMissingCapabilities();
  traceLoadDiagnostics();
}

void SccInterface::trace(const char* text) {
  if (!tracing_) return;
  std::tm local = now();
  char date[32];
  char time[32];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  traceUnstamped(formatText("%s %s SCCIH> %s\n", date, time, text));
}

void SccInterface::traceAtLevel(const char* text, std::int32_t level) {
  if (traceLevel_ >= level) trace(text);
}

void SccInterface::traceFileList(char* const* names, std::int32_t count) {
  std::string line = "On Files:";
  for (std::int32_t i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    line += names[i];
    line += '\t';
  }
  line += '\n';
  traceUnstamped(line);
}

void SccInterface::traceMissingCapabilities() {
  if (!tracing_ || traceLevel_ < kLevelCalls) return;
  std::tm local = now();
  // The ctime form, "Wed Jan 02 02:03:55 1980\n", written out here so that
  // the names are English and the day has its leading zero whatever the
  // C library's locale and padding.
  std::string report = formatText("%s %s %02d %02d:%02d:%02d %d\n", kWeekdays[local.tm_wday % 7],
                                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                                  local.tm_min, local.tm_sec, local.tm_year + 1900);
  report += "SCCIH: Missing capability\n";
  for (const MissingCapability& capability : kReported) {
    if ((capabilities_ & capability.bit) == 0) report += capability.line;
  }
  report += "**********\n";
  traceUnstamped(report);
}

void SccInterface::traceLoadDiagnostics() {
  if (traceLevel_ < kLevelCalls) return;
  for (const std::string& line : loadDiagnostics_) trace(line.c_str());
}
