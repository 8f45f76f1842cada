#pragma once
// The terminal key source's policy, apart from the terminal itself: when the
// terminal is looked at, when key mode may be switched on (only in the
// foreground), and how long the rest of an escape sequence may take to
// arrive. The terminal sits behind TerminalDevice, so tests drive all of it
// with a fake device and the fake clock. Not thread-safe: the thread that
// polls keys owns it.

#include <cstddef>
#include <deque>

#include "console/key_event.h"

class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // Whether this process may use the terminal now: it is in the terminal's
  // foreground process group, or the terminal is not its controlling one
  // (then no job control applies). Never blocks, never stops the process.
  virtual bool InForeground() = 0;
  // Switches the terminal to key mode (single bytes, no echo). Called again
  // each time the process is back in the foreground, since the shell puts
  // its own mode back while a job is in the background. Never stops the
  // process; false when the terminal refused (the next look tries again).
  virtual bool EnterKeyMode() = 0;
  // Reads the bytes that wait, without waiting: their count, 0 when none,
  // -1 on a failure (a hung-up terminal, a read from the background).
  virtual long Read(unsigned char* buffer, size_t size) = 0;
};

class TerminalKeys {
 public:
  // After a lone ESC (or any unfinished escape sequence) the rest of the
  // sequence may take this long to arrive, as over a slow ssh link; once
  // this time has passed with nothing following, the bytes are taken as
  // they are (ESC alone is the Escape key), once what already waits in the
  // terminal has been read. 100 ms, as terminal editors wait: a slow link's
  // split stays one key, and a press of Escape ends the receiver a tenth of
  // a second later (and up to one pass of its 25 ms loop).
  static constexpr double kEscapeDelaySeconds = 0.100;
  // How late past that delay a look may come and still take whatever waits
  // as the rest of the sequence: the receive loop looks every 25 ms, later
  // on a loaded machine. A later look follows a time in which the process
  // did not run (stopped and continued, or starved), and what waits then
  // may have been typed long after the delay ran out: a lone ESC is joined
  // to it only when it goes on as an escape sequence ('[' or 'O', the rest
  // of a key split over a slow link); another ESC, a letter or '?' are keys
  // of their own after an Escape.
  static constexpr double kLateLookSeconds = 0.100;
  // The receiver polls once per received byte; looking at the terminal at
  // most once a millisecond keeps a data burst from costing a read per
  // byte, and a key is then seen at most a millisecond later.
  static constexpr double kLookIntervalSeconds = 0.001;

  explicit TerminalKeys(TerminalDevice* device) : device_(device) {}

  // Whether a key event is ready. At most one look at the terminal (one
  // foreground test and one non-blocking read) per interval; time comes
  // from CurrentClock(). Never blocks.
  bool PeekEvent();
  // Takes the oldest ready event; false when none is ready.
  bool ReadEvent(KeyEvent* event);

 private:
  void Look(double now);
  // Reads what waits in the terminal after the held bytes; true when key
  // mode has just come on (what waited then was typed before, all of it).
  bool ReadWaiting(double now);
  // Whether the bytes read after the first held ones may belong to them.
  bool ContinuesHeldBytes(size_t held) const;
  // Turns the held bytes into events; with settle, or once the escape delay
  // has passed since the last byte came, an unfinished sequence is taken
  // as it is.
  void Decode(double now, bool settle);
  // The same for the first count bytes only; the rest stays held.
  void DecodeFirst(size_t count, bool no_more_bytes);

  TerminalDevice* device_;
  bool key_mode_ = false;
  double last_look_ = -1e300;
  double last_byte_ = 0;
  unsigned char bytes_[256];
  size_t size_ = 0;
  std::deque<KeyEvent> events_;
};
