"""What rig_record (bench/rig.sh) wrote, as the bench scripts read it:
W/NAME.raw, the null sink's monitor as 16-bit frames at RATE, and W/NAME.log,
whose lines "frames mono_ns latency_us" say that the recording's frame
`frames` was rendered `latency_us` before `mono_ns` on the monotonic clock."""
import numpy as np

RATE = 48000  # the rig's null sink, frames a second
LOUD = 0.05  # ticks start at full strength after silence: above this
QUIET_GAP = RATE // 50  # frames below LOUD (20 ms) that part one tick from the next


def load(w, name="rec"):
    """The samples (floats in [-1, 1]), c (ns: frame n was rendered at
    c + n * 1e9 / RATE) and the log's rows, whose scatter around c says how
    exactly the recording is dated."""
    # The recorder may be stopped mid-line: a short last line is left out.
    log = np.array([[int(x) for x in line.split()] for line in open("%s/%s.log" % (w, name))
                    if not line.startswith("#") and len(line.split()) == 3], dtype=np.int64).reshape(-1, 3)
    rec = np.fromfile("%s/%s.raw" % (w, name), dtype="<i2").astype(np.float64) / 32768
    c = np.median(log[:, 1] - log[:, 2] * 1000 - log[:, 0] * 1e9 / RATE)
    return rec, c, log


def onsets(rec):
    """The frames where the ticks start."""
    loud = np.flatnonzero(np.abs(rec) > LOUD)
    if len(loud) == 0:
        return np.array([], dtype=np.int64)
    return np.array([int(loud[0])] + [int(b) for a, b in zip(loud, loud[1:]) if b - a > QUIET_GAP])


def heard(w, name="rec"):
    """When each tick's onset was rendered on the monotonic clock (ns), and c."""
    rec, c, _ = load(w, name)
    return c + onsets(rec) * 1e9 / RATE, c


def grid_phase(t, t0, period):
    """How far each moment t (ns) lies off the grid of `period` ns through t0."""
    return (t - t0) - np.round((t - t0) / period) * period


def fit_grid(ticks, period):
    """The origin (ns) of the grid of `period` ns that fits `ticks` best: the
    median of their phases, so one stray tick does not move it."""
    return ticks[0] + np.median(grid_phase(ticks, ticks[0], period))
