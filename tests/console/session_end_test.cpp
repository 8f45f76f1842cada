// Which ends of the console and of the session end the program.

#include <gtest/gtest.h>

#include "console/key_event.h"
#include "console/session_end.h"

namespace {

TEST(SessionEndTest, OnlyTheProgramsOwnLogOffEndsIt) {
  using R = SessionEndResponse;
  struct Case {
    uint32_t type;
    bool own_session_ends;
    SessionEndResponse expected;
  } cases[] = {
      {CTRL_CLOSE_EVENT_TYPE, true, R::kEndProgram},
      {CTRL_CLOSE_EVENT_TYPE, false, R::kEndProgram},
      {CTRL_SHUTDOWN_EVENT_TYPE, true, R::kEndProgram},
      {CTRL_SHUTDOWN_EVENT_TYPE, false, R::kEndProgram},
      {CTRL_LOGOFF_EVENT_TYPE, true, R::kEndProgram},
      // A service's program hears every user's log-off and carries on.
      {CTRL_LOGOFF_EVENT_TYPE, false, R::kCarryOn},
      // Ctrl+C and Ctrl+Break are for the next handler.
      {CTRL_C_EVENT_TYPE, true, R::kPassOn},
      {CTRL_BREAK_EVENT_TYPE, false, R::kPassOn},
      {3, true, R::kPassOn},
      {7, true, R::kPassOn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RespondToSessionEnd(c.type, c.own_session_ends), c.expected)
        << "event " << c.type << (c.own_session_ends ? " in" : " outside") << " our session";
  }
}

}  // namespace
