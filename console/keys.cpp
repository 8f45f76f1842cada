// Key events to key codes: translation, the Alt+keypad number entry, the
// lock-free pending-key queue, the event pump and the key text.

#include "console/keys.h"

#include <atomic>
#include <cctype>

#include "console/console_input.h"
#include "console/console_input_state.h"
#include "console/key_tables.h"

namespace {

constexpr uint32_t kAltFlags = RIGHT_ALT_PRESSED | LEFT_ALT_PRESSED;
constexpr uint32_t kCtrlFlags = RIGHT_CTRL_PRESSED | LEFT_CTRL_PRESSED;

// The key that a closing console queues: the same key number as Alt+F4.
constexpr int32_t kCloseKey = 107 * 256 + 255;

int32_t ExtendedCode(uint16_t value) { return static_cast<int32_t>(value) + 255; }

uint16_t SwapCase(uint16_t p) {
  if (p > 255) return p;
  const unsigned char c = static_cast<unsigned char>(p);
  if (std::isupper(c)) return static_cast<unsigned char>(std::tolower(c));
  if (std::islower(c)) return static_cast<unsigned char>(std::toupper(c));
  return p;
}

// The pending-key ring. Producers are the main thread, the console control
// thread (Windows) and the hang-up path (POSIX), so additions and takes race
// on the indices. Head and tail are free-running 32-bit tickets packed into
// one atomic word, so both move together in a single compare-and-swap; the
// slot of ticket t is t % 512, and t - head is the number pending. Each slot
// carries the ticket it was written for, so a take never returns a slot that
// a producer has reserved but not filled yet. No locks: an addition may come
// from a signal context.
constexpr uint32_t kSlots = 512;
constexpr uint32_t kMaxPending = kSlots - 1;

uint64_t PackIndices(uint32_t head, uint32_t tail) {
  return (static_cast<uint64_t>(head) << 32) | tail;
}
uint32_t HeadOf(uint64_t indices) { return static_cast<uint32_t>(indices >> 32); }
uint32_t TailOf(uint64_t indices) { return static_cast<uint32_t>(indices); }

// A slot holds its ticket plus one lap, so that the all-zero start (static
// storage, ready before any constructor runs) reads as "one lap behind" for
// every slot and matches no ticket until it is written.
uint64_t PackSlot(uint32_t ticket, int32_t code) {
  return (static_cast<uint64_t>(ticket + kSlots) << 32) | static_cast<uint32_t>(code);
}
uint32_t TicketOf(uint64_t slot) { return static_cast<uint32_t>(slot >> 32) - kSlots; }
int32_t CodeOf(uint64_t slot) { return static_cast<int32_t>(static_cast<uint32_t>(slot)); }

static_assert(std::atomic<uint64_t>::is_always_lock_free,
              "the pending-key ring must be lock-free to be filled from a signal");

namespace PendingKeys {
std::atomic<uint64_t> indices{0};
std::atomic<uint64_t> slots[kSlots];
}  // namespace PendingKeys

void ClearPendingKeys() {
  for (std::atomic<uint64_t>& slot : PendingKeys::slots) slot.store(0);
  PendingKeys::indices.store(0);
}

void AddToRing(int32_t code) {
  uint64_t seen = PendingKeys::indices.load();
  uint32_t ticket = 0;
  for (;;) {
    const uint32_t head = HeadOf(seen);
    ticket = TailOf(seen);
    // Full: the oldest pending key makes room.
    const uint32_t new_head = ticket - head >= kMaxPending ? head + 1 : head;
    if (PendingKeys::indices.compare_exchange_weak(seen, PackIndices(new_head, ticket + 1))) break;
  }
  std::atomic<uint64_t>& slot = PendingKeys::slots[ticket % kSlots];
  uint64_t old = slot.load();
  // Only a slot of an earlier lap is ours to fill; a producer that was
  // overtaken by a whole lap leaves the newer key in place.
  while (static_cast<int32_t>(ticket - TicketOf(old)) > 0) {
    if (slot.compare_exchange_weak(old, PackSlot(ticket, code))) break;
  }
}

// -1 when nothing is pending, or when the oldest key is reserved but still
// being written by another thread (a later poll takes it).
int32_t TakeFromRing() {
  uint64_t seen = PendingKeys::indices.load();
  for (;;) {
    const uint32_t head = HeadOf(seen);
    const uint32_t tail = TailOf(seen);
    if (head == tail) return -1;
    const uint64_t slot = PendingKeys::slots[head % kSlots].load();
    const uint32_t ticket = TicketOf(slot);
    if (ticket != head) {
      // A later lap owns the slot: the indices moved on meanwhile.
      if (static_cast<int32_t>(ticket - head) > 0) {
        seen = PendingKeys::indices.load();
        continue;
      }
      return -1;
    }
    if (PendingKeys::indices.compare_exchange_weak(seen, PackIndices(head + 1, tail))) return CodeOf(slot);
  }
}

// Decimal digits typed on the numeric keypad with Alt held alone; 0 when no
// entry is under way. Touched only by the main thread.
uint32_t AltNumber = 0;

}  // namespace

int32_t TranslateKeyEvent(uint8_t ch, uint16_t scan_code, uint16_t virtual_key,
                          uint32_t control_state) {
  const bool alt = (control_state & kAltFlags) != 0;
  const bool ctrl = (control_state & kCtrlFlags) != 0;
  const bool shift = (control_state & SHIFT_PRESSED) != 0;

  if ((control_state & ENHANCED_KEY) != 0 && ch == 0) {
    const EnhancedKeyRow* row = FindEnhancedKey(scan_code);
    if (row == nullptr) return -1;
    uint16_t value = row->Values[kNormalColumn];
    if (alt || ctrl || shift) {
      value = row->Values[alt ? kAltColumn : ctrl ? kCtrlColumn : kShiftColumn];
      if (value == 0) return -1;
    }
    return value < 256 ? value : ExtendedCode(value);
  }

  if (scan_code >= kScanCodeKeyRows) return ch != 0 ? ch : -1;

  const uint16_t p = CurrentConsoleInput()->KeyCharLookup(virtual_key) & 0xFFFF;
  const uint16_t q = SwapCase(p);
  const uint16_t* row = ScanCodeKeyTable[scan_code];
  uint16_t t = 0;
  if (alt) {
    t = row[kAltColumn];
  } else if (ctrl) {
    t = row[kCtrlColumn];
  } else if (shift) {
    t = row[kShiftColumn];
  } else if (ch == 0) {
    t = row[kNormalColumn];
  }
  if (t >= 256 && (ch == q || ch == p)) return ExtendedCode(t);
  return ch != 0 ? ch : -1;
}

void ProcessKeyEvent(const KeyEvent& event) {
  const int32_t r = event.KeyDown ? TranslateKeyEvent(event.Char, event.ScanCode,
                                                      event.VirtualKey, event.ControlState)
                                  : -1;
  const uint32_t state = event.ControlState;
  const bool alt_alone = (state & kAltFlags) != 0 && (state & (kCtrlFlags | SHIFT_PRESSED)) == 0;
  if (alt_alone) {
    if (event.VirtualKey >= 96 && event.VirtualKey <= 105) {
      if (event.KeyDown) AltNumber = AltNumber * 10u + (event.VirtualKey - 96u);
      if (r != -1) AddPendingKey(r);
    } else if (r != -1) {
      AltNumber = 0;
      AddPendingKey(r);
    }
    return;
  }
  if (r != -1) {
    AltNumber = 0;
    AddPendingKey(r);
  } else if (AltNumber != 0) {
    AddPendingKey(static_cast<int32_t>(AltNumber % 256));
    AltNumber = 0;
  }
}

void PumpConsoleInput() {
  ConsoleInput* input = PreparedConsoleInput();
  if (ClaimControlHandlerInstall()) input->InstallControlHandler();
  InputRecord record;
  while (input->PeekEvent()) {
    if (!input->ReadEvent(&record)) break;
    if (!record.IsKey) continue;
    if (record.Key.KeyDown && record.Key.RepeatCount == 0) continue;
    ProcessKeyEvent(record.Key);
  }
}

bool OnConsoleControl(uint32_t type) {
  switch (type) {
    case CTRL_CLOSE_EVENT_TYPE:
    case CTRL_LOGOFF_EVENT_TYPE:
    case CTRL_SHUTDOWN_EVENT_TYPE:
      AddPendingKey(kCloseKey);
      return true;
    default:
      return false;
  }
}

void AddPendingKey(int32_t code) { AddToRing(code); }

int32_t TakePendingKey() {
  PumpConsoleInput();
  const int32_t code = TakeFromRing();
  if (code != -1) PumpConsoleInput();
  return code;
}

std::string KeyText(int32_t code) {
  if (code < 0) return std::string();
  if (code <= 255) return std::string(1, static_cast<char>(code));
  std::string text(2, '\0');
  text[0] = static_cast<char>(code & 0xFF);
  text[1] = static_cast<char>((code >> 8) & 0xFF);
  return text;
}

std::string PollKey() { return KeyText(TakePendingKey()); }

void ResetKeyState() {
  ClearPendingKeys();
  AltNumber = 0;
}
