// The program's response to the end of its console or of its session.

#include "console/session_end.h"

#include "console/key_event.h"

SessionEndResponse RespondToSessionEnd(uint32_t control_type, bool own_session_ends) {
  switch (control_type) {
    case CTRL_CLOSE_EVENT_TYPE:
    case CTRL_SHUTDOWN_EVENT_TYPE:
      return SessionEndResponse::kEndProgram;
    case CTRL_LOGOFF_EVENT_TYPE:
      return own_session_ends ? SessionEndResponse::kEndProgram : SessionEndResponse::kCarryOn;
    default:
      return SessionEndResponse::kPassOn;
  }
}
