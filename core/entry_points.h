// SPDX-License-Identifier: Apache-2.0
// The entry points of one provider as the record calls them, resolved once
// for the record: in this process (function pointers into the loaded
// library) or in a provider host (a client that sends each call to the host
// and serves the callbacks that come back).  The operations call through this
// interface and never look an entry point up by name themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/entry_table.h"
#include "core/wire_messages.h"
#include "platform/module.h"
#include "revbridge/scc_api.h"

// One method for each row of REVBRIDGE_ENTRY_POINTS, named as the entry and
// taking its message: the arguments in the message's request fields, the
// results (but the returned code) in its response fields.  Window handles
// are always null, so they are no fields: each form hands the provider a
// null window.  A call of an entry point that `has` denies is not made by
// the operations; a form that cannot make a call (a provider host that has
// ended) returns SCC_E_NONSPECIFICERROR.
class EntryPoints;

// Memory lent for the names of one call, so that they are written once, where
// the call's frame holds them (a provider host's shared memory): `room()`,
// of `size()` bytes, null where the form has none.  The borrower writes the
// names there one after another, each followed by one NUL (a null name by a
// NUL alone), and says with placed() which entries and how many bytes of the
// room the call's names are, before the call.  A loan holds the form's turn
// until it ends, so that no other call writes there meanwhile; it serves one
// call, made on the thread that borrowed it.
class NamesLoan {
 public:
  NamesLoan() = default;
  NamesLoan(NamesLoan&& other) noexcept
      : lender_(other.lender_), room_(other.room_), size_(other.size_) {
    other.lender_ = nullptr;
  }
  NamesLoan& operator=(NamesLoan&&) = delete;
  NamesLoan(const NamesLoan&) = delete;
  NamesLoan& operator=(const NamesLoan&) = delete;
  ~NamesLoan();

  char* room() const { return room_; }
  std::size_t size() const { return size_; }
  // The call's names are the `count` entries at `entries`, written in the
  // first `bytes` bytes of the room.
  void placed(char* const* entries, std::int32_t count, std::size_t bytes);

 private:
  friend class EntryPoints;
  NamesLoan(EntryPoints* lender, char* room, std::size_t size)
      : lender_(lender), room_(room), size_(size) {}

  EntryPoints* lender_ = nullptr;
  char* room_ = nullptr;
  std::size_t size_ = 0;
};

class EntryPoints {
 public:
  virtual ~EntryPoints() = default;

  virtual bool has(scc::Entry entry) const = 0;
  // The provider connection has ended (after SccUninitialize, or where the
  // provider has none): a form that runs the provider elsewhere lets it go.
  virtual void end() {}
  // Room for the names of the next call of `entry` where its frame will
  // hold them; the in-process form has none (the caller's own memory is
  // what the provider reads).
  virtual NamesLoan lendNames(scc::Entry) { return NamesLoan(); }

#define REVBRIDGE_ENTRY_METHOD(entry, exported, Message, required, capability) \
  virtual scc::Long entry(wire::Message& m) = 0;
  REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_METHOD)
#undef REVBRIDGE_ENTRY_METHOD

 protected:
  // A loan of `room` from this form, and what its borrower says of it.
  NamesLoan lend(char* room, std::size_t size) { return NamesLoan(this, room, size); }
  virtual void namesPlaced(char* const* /*entries*/, std::int32_t /*count*/,
                           std::size_t /*bytes*/) {}
  virtual void loanEnded() {}

 private:
  friend class NamesLoan;
};

inline NamesLoan::~NamesLoan() {
  if (lender_ != nullptr) lender_->loanEnded();
}

inline void NamesLoan::placed(char* const* entries, std::int32_t count, std::size_t bytes) {
  if (lender_ != nullptr) lender_->namesPlaced(entries, count, bytes);
}

// Calls the method of `entry` with `m`, the message of that entry (a call
// that arrives by its number: the host's dispatch); SCC_E_NONSPECIFICERROR
// for an entry whose message is not M.
template <typename M>
scc::Long callEntry(EntryPoints& points, scc::Entry entry, M& m) {
  switch (entry) {
#define REVBRIDGE_ENTRY_CASE(entry, exported, Message, required, capability) \
  case scc::Entry::entry:                                                    \
    if constexpr (std::is_same_v<M, wire::Message>) return points.entry(m);  \
    break;
    REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_CASE)
#undef REVBRIDGE_ENTRY_CASE
  }
  return scc::SCC_E_NONSPECIFICERROR;
}

// The in-process form: the addresses of the entry points of a loaded
// library, looked up once.  A null library exports nothing.
class InProcessEntryPoints final : public EntryPoints {
 public:
  void resolve(platform::Module* library);

  bool has(scc::Entry entry) const override;
#define REVBRIDGE_ENTRY_METHOD(entry, exported, Message, required, capability) \
  scc::Long entry(wire::Message& m) override;
  REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_METHOD)
#undef REVBRIDGE_ENTRY_METHOD

 private:
  platform::Symbol procs_[scc::kEntryCount] = {};
};
