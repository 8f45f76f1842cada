#pragma once
// What the program does when its console closes or its session ends (the
// Windows console control events and the session-end messages).

#include <cstdint>

enum class SessionEndResponse {
  kPassOn,      // not ours: the next handler takes it (Ctrl+C, Ctrl+Break)
  kCarryOn,     // taken, and the program goes on as if nothing happened
  kEndProgram,  // the program ends through exit processing with 129
};

// The response to a console control event of this type. A closing console
// and a shut-down always end the program. A log-off reaches every process
// that watches for one, a service's included, and says nothing of whose
// log-off it is: it ends the program only when the program runs in the
// interactive session, the one that a log-off ends (own_session_ends).
SessionEndResponse RespondToSessionEnd(uint32_t control_type, bool own_session_ends);
