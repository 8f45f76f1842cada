"""Throughput and CPU cost of the receiver against `cat`, and its idle cost.

The instrument simulator floods a pseudo-terminal with 12-byte readings
("00042 21.5\\r\\n") as fast as the reader drains them. The receiver runs
with APNDTIME on and a log file, its standard input a pseudo-terminal (as a
user's terminal) and its standard output a pipe drained to /dev/null. `cat`
reads the same kind of pseudo-terminal into a file. Idle, it counts the
receiver's wake-ups (context switches of all its threads). Prints figures
only.

    python3 tools/bench_receiver.py BIN_DIR [MEGABYTES] [IDLE_SECONDS]
"""

import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

LINE_BYTES = 12


def controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def drain(stream):
    while stream.read(65536):
        pass


def start_simulator(bin_dir, *args):
    sim = subprocess.Popen([os.path.join(bin_dir, "instrument_sim")] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    device = sim.stdout.readline().decode().strip()
    return sim, device


def flood_elapsed(sim):
    report = sim.stderr.read().decode()
    sim.wait()
    match = re.search(r"flood: (\d+) bytes written in ([0-9.]+) s", report)
    if not match:
        raise SystemExit("simulator gave no flood report: " + report)
    return int(match.group(1)), float(match.group(2))


def wait_cpu(pid):
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime


def cpu_seconds(pid):
    """CPU time of a running process, in nanosecond resolution where the
    kernel keeps scheduler statistics."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    """Context switches of all the process's threads so far: each sleep that
    ends is one."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def write_ini(folder, device, log):
    path = os.path.join(folder, "bench.ini")
    with open(path, "w") as f:
        f.write("PORTSTR=%s:115200,N,8,1,CS0,DS0,CD0\nAPNDTIME=TRUE\nFILESTR=%s\n" % (device, log))
    return path


def start_receiver(bin_dir, folder, ini):
    terminal_master, terminal_slave = os.openpty()
    receiver = subprocess.Popen([os.path.join(bin_dir, "Zendrel"), ini], cwd=folder,
                                stdin=terminal_slave, stdout=subprocess.PIPE,
                                stderr=terminal_slave, preexec_fn=controlling_terminal)
    os.close(terminal_slave)
    threading.Thread(target=drain, args=(receiver.stdout,), daemon=True).start()
    # Keep the terminal's output from filling up, should anything go there.
    threading.Thread(target=lambda: drain_fd(terminal_master), daemon=True).start()
    return receiver, terminal_master


def drain_fd(fd):
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


def bench_receiver(bin_dir, folder, total):
    sim, device = start_simulator(bin_dir, "--flood", "--bytes", str(total), "--eot", "--wait-open")
    log = os.path.join(folder, "receiver.log")
    receiver, terminal = start_receiver(bin_dir, folder, write_ini(folder, device, log))
    written, elapsed = flood_elapsed(sim)
    status, cpu = wait_cpu(receiver.pid)
    receiver.returncode = status
    os.close(terminal)
    records = sum(1 for _ in open(log, "rb")) - 1
    return {"status": status, "bytes": written, "elapsed": elapsed, "cpu": cpu,
            "records": records}


def bench_cat(bin_dir, folder, total):
    sim, device = start_simulator(bin_dir, "--flood", "--bytes", str(total), "--wait-open")
    out = os.path.join(folder, "cat.out")
    with open(out, "wb") as sink:
        cat = subprocess.Popen(["cat", device], stdout=sink, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 600
        while os.path.getsize(out) < total and time.monotonic() < end and cat.poll() is None:
            time.sleep(0.01)
        # All copied: the simulator leaves, and cat ends on the hang-up.
        sim.send_signal(signal.SIGTERM)
        written, elapsed = flood_elapsed(sim)
        _, cpu = wait_cpu(cat.pid)
        cat.returncode = 0
    return {"bytes": written, "elapsed": elapsed, "cpu": cpu, "copied": os.path.getsize(out)}


def bench_idle(bin_dir, folder, seconds):
    master, slave = os.openpty()  # a device that never sends
    tty.setraw(slave)
    device = os.ttyname(slave)
    receiver, terminal = start_receiver(bin_dir, folder, write_ini(folder, device, os.path.join(folder, "idle.log")))
    time.sleep(1.0)  # past start-up
    before = cpu_seconds(receiver.pid)
    switches = wakeups(receiver.pid)
    time.sleep(seconds)
    used = cpu_seconds(receiver.pid) - before
    switches = wakeups(receiver.pid) - switches
    os.write(terminal, b"\x1b")
    try:
        receiver.wait(timeout=5)
    except subprocess.TimeoutExpired:
        receiver.kill()
        receiver.wait()
    for fd in (master, slave, terminal):
        os.close(fd)
    return used, switches


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bin_dir = sys.argv[1]
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 8
    idle_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    total = int(megabytes * 1e6) // LINE_BYTES * LINE_BYTES
    with tempfile.TemporaryDirectory(prefix="zendrel-bench-") as folder:
        r = bench_receiver(bin_dir, folder, total)
        c = bench_cat(bin_dir, folder, total)
        idle, switches = bench_idle(bin_dir, folder, idle_seconds)
    mb = total / 1e6
    r_rate, c_rate = r["bytes"] / 1e6 / r["elapsed"], c["bytes"] / 1e6 / c["elapsed"]
    r_cost, c_cost = r["cpu"] / mb, c["cpu"] / mb
    print("Flood of %.1f MB in %d-byte lines (%d lines)" % (mb, LINE_BYTES, total // LINE_BYTES))
    print("  receiver: %7.2f MB/s  %.3f CPU s/MB  (exit %d, %d records logged)"
          % (r_rate, r_cost, r["status"], r["records"]))
    print("  cat:      %7.2f MB/s  %.3f CPU s/MB  (%d bytes copied)" % (c_rate, c_cost, c["copied"]))
    print("  ratio receiver/cat: %.3f of the speed, %.1f times the CPU per MB"
          % (r_rate / c_rate, r_cost / c_cost if c_cost > 0 else float("inf")))
    print("Idle over %.0f s: %.3f CPU s, %.3f%% of one core, %.1f wake-ups a second (all threads)"
          % (idle_seconds, idle, idle / idle_seconds * 100, switches / idle_seconds))
    print("Targets: at least 2 MB/s, at most 0.4 CPU s/MB; idle at most 0.15% of one core")


if __name__ == "__main__":
    main()
