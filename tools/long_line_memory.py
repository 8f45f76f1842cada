"""Memory of the receiver for one long line: peak resident size while a line
of MEGABYTES without a line end is gathered and recorded, and the resident
size once its record is written. Prints figures only.

    python3 tools/long_line_memory.py BIN_DIR [MEGABYTES]     (default 40)

The receiver logs with APNDTIME on, its standard output a pipe drained to
/dev/null, its standard input a pseudo-terminal; the device is a
pseudo-terminal the script writes into.
"""

import os
import subprocess
import sys
import tempfile
import threading
import time
import tty


def drain(stream):
    while stream.read(1 << 20):
        pass


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bin_dir = os.path.abspath(sys.argv[1])
    size = int(float(sys.argv[2]) * 1e6) if len(sys.argv) > 2 else 40 * 1000 * 1000
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    device = os.ttyname(slave)
    key_master, key_slave = os.openpty()
    with tempfile.TemporaryDirectory(prefix="zendrel-memory-") as folder:
        log = os.path.join(folder, "long.log")
        ini = os.path.join(folder, "long.ini")
        with open(ini, "w") as f:
            f.write("PORTSTR=%s:115200,N,8,1,CS0,DS0,CD0\nAPNDTIME=TRUE\nFILESTR=%s\n" % (device, log))
        receiver = subprocess.Popen([os.path.join(bin_dir, "Zendrel"), ini], cwd=folder,
                                    stdin=key_slave, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
        threading.Thread(target=drain, args=(receiver.stdout,), daemon=True).start()
        time.sleep(1.0)  # the port open and set up
        start_kb = resident_kb(receiver.pid)
        chunk = b"x" * (1 << 20)
        sent = 0
        while sent < size:
            piece = chunk[:min(len(chunk), size - sent)]
            os.write(master, piece)
            sent += len(piece)
        os.write(master, b"\r")
        # The record is written once the log holds the line.
        end = time.monotonic() + 600
        while time.monotonic() < end:
            if os.path.exists(log) and os.path.getsize(log) >= size:
                break
            time.sleep(0.05)
        time.sleep(0.5)
        after_kb = resident_kb(receiver.pid)
        os.write(master, b"\x04")
        _, status, usage = os.wait4(receiver.pid, 0)
        receiver.returncode = os.waitstatus_to_exitcode(status)
    for fd in (master, slave, key_master, key_slave):
        os.close(fd)
    mb = size / 1e6
    print("One line of %.1f MB without line end, then CR (exit %d)" % (mb, receiver.returncode))
    print("  resident before the line:       %7.1f MB" % (start_kb / 1000))
    print("  peak resident:                  %7.1f MB  (%.2f times the line)"
          % (usage.ru_maxrss / 1000, usage.ru_maxrss * 1000 / size))
    print("  resident once it is recorded:   %7.1f MB" % (after_kb / 1000))
    print("Target: a peak of at most about 2 times the line, and its memory given back")


if __name__ == "__main__":
    main()
