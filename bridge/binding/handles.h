// SPDX-License-Identifier: Apache-2.0
// Handles: the address of an SccInterface as a Java long.
#pragma once

#include <jni.h>

#include "bridge/provider/scc_interface.h"
#include "revbridge/scc_api.h"

// Records the record as issued and returns its handle (widened with its sign
// where addresses are 32 bits), or 0 when it cannot be recorded.
jlong issueHandle(SccInterface* record);

// The record of a handle that issueHandle returned, or null for any other
// value, so that a stray handle can never reach memory.
SccInterface* recordFor(jlong handle);

// Results of a native: a 32-bit value widened with its sign.
inline jlong widen(scc::Long result) { return static_cast<jlong>(result); }

// Counts and command numbers: the low 32 bits of a Java long, signed.
inline scc::Long lowWord(jlong value) {
  return static_cast<scc::Long>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

constexpr jlong kNonSpecificError = scc::SCC_E_NONSPECIFICERROR;

// No C++ exception may cross into the JVM: a native whose work cannot get
// the memory it needs gives its failure value (or, returning nothing, does
// nothing more) instead of ending the process.
template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Runs `body` on the record of a handle, guarded as above; a handle that was
// never issued gives `failure` and calls nothing.  Without a visit: for
// natives that read or set only what a record keeps for its whole life (the
// provider's name, capabilities and connection, the trace settings), which
// no end frees.
template <typename Result, typename Body>
Result onRecordFacts(jlong handle, Result failure, Body&& body) noexcept {
  return guarded<Result>(failure, [&]() -> Result {
    SccInterface* record = recordFor(handle);
    if (record == nullptr) return failure;
    return body(*record);
  });
}

template <typename Body>
void onRecordFacts(jlong handle, Body&& body) noexcept {
  guarded([&] {
    if (SccInterface* record = recordFor(handle)) body(*record);
  });
}

// The same as one visit of the record, for every other native.
template <typename Result, typename Body>
Result onRecord(jlong handle, Result failure, Body&& body) noexcept {
  return onRecordFacts<Result>(handle, failure, [&](SccInterface& record) -> Result {
    SccInterface::Visit visit(record);
    return body(record);
  });
}

template <typename Body>
void onRecord(jlong handle, Body&& body) noexcept {
  onRecordFacts(handle, [&](SccInterface& record) {
    SccInterface::Visit visit(record);
    body(record);
  });
}
