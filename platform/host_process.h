// SPDX-License-Identifier: Apache-2.0
// A provider host: a program of ours started with one end of a private
// two-way channel (on POSIX a socketpair, inherited by the child and by no
// one else; on Win32 two pipes of a name made for that host, which only the
// same user can open and which the bridge checks the host has opened), and
// the folder the host program is found in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/module.h"

namespace platform {

// --- The bridge's side ----------------------------------------------------

class HostProcess;

enum class ChannelStatus { ok, closed, timedOut, failed };

// Starts the host program for libraries of `machine` (revhost, or
// revhost32.exe / revhost64.exe) from the folder of the module that holds
// this code, waiting at most timeoutMs (no limit when negative) for it to
// take its end of the channel; null when it cannot be started.
HostProcess* startHost(Machine machine, int timeoutMs);
// Starts the program at `path` (UTF-8) the same way.
HostProcess* startHostProgram(const char* path, int timeoutMs);
// The host's file name and the full path it is started from.
std::string hostProgramPath(Machine machine);

// Writes all bytes, waiting at most timeoutMs in all for a host that does
// not read (no limit when it is negative).
ChannelStatus sendToHost(HostProcess* host, const void* data, std::size_t size, int timeoutMs);
// Reads exactly `size` bytes, waiting at most timeoutMs in all (no limit
// when it is negative).
ChannelStatus receiveFromHost(HostProcess* host, void* data, std::size_t size, int timeoutMs);
// How long a receiver looks for bytes again and again before it sleeps in
// the kernel: the other process mostly answers within microseconds, and
// waking a thread that sleeps costs tens of them, more on a busy or virtual
// machine.  The bridge waits so for a reply (about what a large call takes
// in the host), the host for the next frame (what a callback takes in the
// bridge).  Where there is one processor the other process cannot run
// meanwhile, and nobody looks.
constexpr int kReplySpinUs = 300;
constexpr int kCallSpinUs = 30;
// The host's wait once the bridge has said that a large call is coming,
// while the bridge writes it.
constexpr int kComingSpinUs = 300;
// Bytes of the memory below: frames up to this size (10,000 names of 60
// characters are about 610 KB) need no copy through the channel.
constexpr std::size_t kSharedBytes = 16u << 20;
// Memory the host sees too, made with the channel: a large frame is written
// there and only its header crosses the channel, so its bytes are not
// copied through the kernel twice.  The host may write its reply to such a
// call there too: the bridge copies a reply out before it reads a byte of
// it, so the host cannot change what the bridge has checked.  Its size in
// `size`; null when the host was started without it.
std::uint8_t* sharedWithHost(HostProcess* host, std::size_t* size);
// Gives the pages of bytes `from` to `to` of that memory back to the system
// (whole pages within them), for both processes: their contents are gone,
// and they read as zeros or as they were when next used.
void releaseShared(HostProcess* host, std::size_t from, std::size_t to);
// Closes the bridge's end of the channel, waits up to waitMs for the host
// to exit, ends it by force when it has not, collects it (no zombie is left)
// and frees `host`.  Returns how it ended: "exit code 3", "signal 11
// (Segmentation fault)", "exception 0xc0000005", "ended by the bridge".
std::string endHost(HostProcess* host, int waitMs);

// --- The host's side ------------------------------------------------------

class HostChannel;

// Makes the process fit to run a provider: no core files, no crash dialog;
// a fault in the provider ends the process with the fault's code.
void prepareHostProcess();
// The channel that startHost handed this process, from its arguments;
// null when there is none.
HostChannel* inheritedChannel(int argc, char** argv);
bool sendToBridge(HostChannel* channel, const void* data, std::size_t size);
// The host's view of sharedWithHost: the same bytes, writable (a provider may
// change the names it is given); null when there is none.
std::uint8_t* sharedFromBridge(HostChannel* channel, std::size_t* size);
// How long a host whose channel has closed may take to unload its library
// before it is ended: by the bridge that closed the channel, or by the host
// itself when the bridge has gone.
constexpr int kUnloadMs = 5000;

// Watches the channel from a thread of its own and ends the process at once
// when the bridge's end closes while `busy` answers true (the library being
// loaded, a call): a provider stuck there must not outlive a bridge that was
// killed.  When it answers false, the reader of the channel sees the end
// and shuts down in order, and the process ends when that takes longer than
// kUnloadMs.  `busy` is asked from the watching thread.
void endWithTheBridge(HostChannel* channel, bool (*busy)());
// Reads exactly `size` bytes, looking for them for spinUs before sleeping;
// false at the end of the channel or on error.
bool receiveFromBridge(HostChannel* channel, void* data, std::size_t size,
                       int spinUs = kCallSpinUs);

}  // namespace platform
