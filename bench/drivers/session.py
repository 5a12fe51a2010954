"""One bench run: the build, the work folder, the pool, the X display and the
session bus, and the processes started in the background, all ended with it."""

import argparse
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

import measure

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "bench"


class BenchError(Exception):
    """A side failed or would measure something else: the figure is not fair."""


def fail(message: str):
    raise BenchError(message)


def value(report: Path, key: str) -> str:
    """A key=value line's value from a tool's report; empty when absent."""
    try:
        lines = Path(report).read_text(errors="replace").splitlines()
    except FileNotFoundError:
        return ""
    prefix = key + "="
    return next((line[len(prefix):] for line in lines if line.startswith(prefix)), "")


def pool_size_for(processors: int) -> int:
    """The engine's pool: min(6, P - 2), where 0 becomes 4, and at least 1."""
    size = processors - 2
    if size == 0:
        size = 4
    return max(1, min(6, size))


class Session:
    def __init__(self, quick: bool):
        self.quick = quick
        self.root = ROOT
        self.build = BUILD
        self.tools = BUILD / "bench"
        self.program = BUILD / "src" / "video-converter"
        self.processors = os.cpu_count() or 1
        self.pool_size = pool_size_for(self.processors)
        self.summary = measure.Summary()
        self.work = Path(tempfile.mkdtemp(prefix="vc-bench.", dir=os.environ.get("TMPDIR", "/tmp")))
        self._background: list[subprocess.Popen] = []
        self._display = None
        self._bus = False
        atexit.register(self.close)
        # The instant encoder answers as ffprobe too (failing at once), so that
        # with the fake first on PATH every job's probe costs an exec and no more.
        self.fake_bin = self.work / "fake-bin"
        self.fake_bin.mkdir()
        for name in ("ffmpeg", "ffprobe"):
            (self.fake_bin / name).symlink_to(self.tools / "instant_encoder")

    def pick(self, quick, full):
        return quick if self.quick else full

    def tool(self, name: str) -> str:
        return str(self.tools / name)

    def fake_env(self, **extra) -> dict:
        return {**os.environ, "PATH": f"{self.fake_bin}:{os.environ['PATH']}", **extra}

    def background(self, *args, **kwargs) -> subprocess.Popen:
        process = subprocess.Popen(*args, **kwargs)
        self._background.append(process)
        return process

    def end(self, process: subprocess.Popen, sig=signal.SIGTERM, patience=30):
        """Signals PROCESS and waits for it; after PATIENCE seconds (never,
        if None) it is killed."""
        if process.poll() is None:
            try:
                process.send_signal(sig)
            except ProcessLookupError:
                pass
        try:
            process.wait(timeout=patience)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def start_display(self):
        """A private X server for the window figures, numbered by Xvfb itself."""
        if self._display:
            return
        read_end, write_end = os.pipe()
        log = open(self.work / "xvfb.log", "w")
        self.background(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            fail(f"Xvfb named no display: {(self.work / 'xvfb.log').read_text()}")
        self._display = f":{number}"
        # Qt wants a private runtime directory; without one it warns on every start.
        runtime = self.work / "runtime"
        runtime.mkdir(mode=0o700)
        os.environ.update(DISPLAY=self._display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=str(runtime))
        # Without -noreset's company the server would reset whenever its last
        # client left; one client stays connected for the display's whole life.
        self.background(["xprop", "-root", "-spy"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xwininfo", "-root"], check=True, stdout=subprocess.DEVNULL)

    def start_session_bus(self):
        """A session bus of the run's own, so that the launcher entry's signals
        are sent (and cost what they cost on a desktop) without reaching the
        user's dock."""
        if self._bus:
            return
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             check=True, capture_output=True, text=True).stdout.split()
        address, pid = out[0], int(out[1])
        atexit.register(lambda: _signal_quietly(pid))
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self._bus = True

    def close(self):
        for process in reversed(self._background):
            self.end(process)
        self._background.clear()
        shutil.rmtree(self.work, ignore_errors=True)


def _signal_quietly(pid: int):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def build():
    """Configures the ci preset into build/bench and builds the tools and the program."""
    print(f"Building into {BUILD.relative_to(ROOT)} ...", flush=True)
    configure = ["cmake", "--preset", "ci", "-B", str(BUILD)]
    # A compiler cache, where there is one, spares a shared machine the rebuild.
    if shutil.which("ccache"):
        configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
    subprocess.run(configure, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    log = BUILD.with_suffix(".log")
    with open(log, "w") as out:
        done = subprocess.run(["cmake", "--build", str(BUILD), "--target", "bench_tools", "-j", "2"],
                              cwd=ROOT, stdout=out, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.stdout.write(log.read_text(errors="replace"))
        sys.exit(1)


def machine(session: Session):
    def first_line(*command, starts=""):
        out = subprocess.run(command, capture_output=True, text=True).stdout.splitlines()
        return next((line[len(starts):].strip() for line in out if line.startswith(starts)), "")

    print("\n== Machine")
    print(f"processors: {session.processors}, pool size: {session.pool_size}")
    print(f"cpu: {first_line('lscpu', starts='Model name:')}")
    print(f"kernel: {first_line('uname', '-sr')}")
    print(f"ffmpeg: {first_line('ffmpeg', '-version')}")
    print(f"load average at start: {measure.loads()}", flush=True)


SUMMARY_HEADING = (
    "== Summary (medians; the floor is xargs running ffmpeg alone for 1 and probe then encoder"
    " for 2, the bare Qt window for 4, the encoders at nice 0 for 5, the plain vector for 6; for 7"
    " the estimate against the measured peak, and the 8 GiB budget against none; for 8 the time"
    " left shown over the time really left, the caption's against the average rate's; for 9 and 10"
    " xargs running ffmpeg alone at nice 10, for 10 on the same slow medium; load: the one-minute"
    " load average when the row was taken)")


def run_figures(figures, quick: bool):
    """Builds, then runs each figure's driver (a callable taking the session)
    in turn and prints the summary of all their rows."""
    build()
    session = Session(quick)
    # A stop from the terminal still ends the servers and encoders started here.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        machine(session)
        for figure in figures:
            print(flush=True)
            figure(session)
        print()
        session.summary.print(SUMMARY_HEADING)
        print(f"load average at end: {measure.loads()}")
    except BenchError as error:
        sys.stdout.flush()
        print(error, file=sys.stderr)
        sys.exit(1)
    finally:
        session.close()


def standalone(figure):
    """The entry of one driver run by itself: `python3 bench/drivers/NAME.py [--quick]`."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="smaller batches and fewer rounds")
    run_figures([figure], parser.parse_args().quick)
