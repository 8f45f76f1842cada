#pragma once
// Key codes from the console keyboard: translation of key events, the
// Alt+keypad number entry, the pending-key queue and the key text.

#include <cstdint>
#include <string>

#include "console/key_event.h"

// Key code of a key press: -1 none, 0 to 255 a character, N * 256 + 255 an
// extended key with key number N.
int32_t TranslateKeyEvent(uint8_t ch, uint16_t scan_code, uint16_t virtual_key,
                          uint32_t control_state);
// Feeds one press or release through translation and number entry.
void ProcessKeyEvent(const KeyEvent& event);
// Drains every waiting console input event; never waits.
void PumpConsoleInput();
// Console control handler: true when the event is handled.
bool OnConsoleControl(uint32_t type);
// Key text of the oldest pending key, or the empty text; never waits.
std::string PollKey();

// The pending-key queue (512 slots, at most 511 pending, oldest dropped).
// AddPendingKey is safe from another thread and takes no lock.
void AddPendingKey(int32_t code);
int32_t TakePendingKey();  // -1 when empty; runs the pump before and after
std::string KeyText(int32_t code);

// Empties the queue and the number entry (tests).
void ResetKeyState();
