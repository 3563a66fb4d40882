#include "platform/live_temporaries.h"

#include <cstring>

namespace tarnwick {
namespace {

LiveTemporary g_slots[kTemporarySlots];

}  // namespace

LiveTemporary* ClaimTemporarySlot(std::string_view name) {
  if (name.size() > kMostTemporaryNameBytes) return nullptr;
  for (LiveTemporary& slot : g_slots) {
    if (slot.claimed) continue;
    slot.claimed = true;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    return &slot;
  }
  return nullptr;
}

void PublishTemporary(LiveTemporary* slot, std::intptr_t directory) {
  slot->directory = directory;
  slot->live = 1;
}

void ReleaseTemporarySlot(LiveTemporary* slot) {
  slot->live = 0;
  slot->claimed = false;
}

LiveTemporary* FindLiveTemporary(std::intptr_t directory, std::string_view name) {
  for (LiveTemporary& slot : g_slots) {
    if (slot.live && slot.directory == directory && name == slot.name) return &slot;
  }
  return nullptr;
}

std::span<LiveTemporary> TemporarySlots() { return g_slots; }

}  // namespace tarnwick
