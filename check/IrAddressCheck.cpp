// GetIrCode's eight addresses: the library must write the packet through those alone, and in
// the call that says one arrived.
#include "check/Checks.h"
#include "check/IrBytes.h"

namespace check {
namespace {

// A packet already waiting shows in the first calls; each is shown once, so no more are taken.
constexpr int kPolls = 5;

}  // namespace

Verdict CheckIrAddresses(ContractCalls& calls) {
  calls.StartDevice();
  calls.SetChannelCount(512);
  bool written_on_false = false;
  for (int poll = 1; poll <= kPolls; ++poll) {
    GuardedBytes& bytes = GuardedBytes::Kept();
    const TruthCall truth = calls.GetIrCode(bytes.Addresses());
    const std::string damage = bytes.Damage();
    if (!damage.empty()) {
      calls.StopDevice();
      return {Result::kBroken, "wrote " + std::to_string(bytes.DamagedCount()) +
                                   " bytes outside the eight, at " + damage + " (returned " +
                                   ByteText(truth.raw) + ")"};
    }
    if (truth.raw != 0) {
      calls.StopDevice();
      // A packet may hold the fill byte itself, so only all eight left as they were is a
      // packet that was not written.
      if (bytes.Unwritten().size() == 8) {
        return {Result::kWarning,
                "true, but none of the eight bytes was written in the call, all still holding "
                "the check's own " +
                    ByteText(GuardedBytes::kUnwritten) + ": seen " + PacketText(bytes.Packet())};
      }
      return {Result::kHeld, "true, packet " + PacketText(bytes.Packet()) +
                                 ", written through the eight addresses only"};
    }
    written_on_false = written_on_false || bytes.Unwritten().size() < 8;
  }
  calls.StopDevice();
  const std::string polls = "false in " + std::to_string(kPolls) + " calls, no packet waiting";
  if (written_on_false) {
    return {Result::kHeld, polls +
                               "; it wrote the eight bytes even so, which is allowed, as "
                               "they are ignored on false; nothing outside them"};
  }
  return {Result::kHeld, polls + "; nothing written around the eight addresses"};
}

}  // namespace check
