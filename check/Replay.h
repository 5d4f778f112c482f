// device-check replay: the calls of a trace made again against another library, in a child of
// their own, and each result set beside the one recorded.
#pragma once

#include <string>

#include "check/ContractCalls.h"
#include "check/Verdict.h"

namespace check {

struct ChildRequest;

// The child's side: makes every call of request.trace_file, at the recorded pacing unless
// request.fast, and prints one line a call: its number, its result, its time in nanoseconds and,
// for a GetIrCode that found one, the packet in hex.
Verdict ReplayInChild(const ChildRequest& request, CallObserver& observer);

}  // namespace check
