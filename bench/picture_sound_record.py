#!/usr/bin/python3
"""picture_sound_record.py SOURCE SECONDS RAW LOG [--wait] -- records SOURCE (a
sink's monitor) as mono s16 at 48 kHz into RAW and, after every read, writes to
LOG the frames read so far, the monotonic clock (ns) and the stream's latency
(us) as the server reports it: together they say when each recorded frame was
rendered by the sink. With --wait, a server that does not answer yet is tried
every 10 ms for up to 30 s, and LOG's first line ("# connected NS") says when
it first did. Recording ends after SECONDS or when the server goes away.

REC_CHUNK (frames, default 480 = 10 ms) is both the read size and the
fragment asked of the server, which then renders the monitored sink in blocks
that short: a frame is dated by when its block was rendered, so the blocks
bound how finely a recording is dated."""
import ctypes, os, sys, time

SOURCE, SECONDS, RAW, LOG = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]

class SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

class BufferAttr(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

PA_SAMPLE_S16LE, PA_STREAM_RECORD, RATE = 3, 2, 48000
CHUNK = int(os.environ.get("REC_CHUNK", "480"))
pa = ctypes.CDLL("libpulse-simple.so.0")
pa.pa_simple_new.restype = ctypes.c_void_p
pa.pa_simple_get_latency.restype = ctypes.c_uint64
pa.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
pa.pa_simple_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int)]
spec = SampleSpec(PA_SAMPLE_S16LE, RATE, 1)
attr = BufferAttr(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, CHUNK * 2)
err = ctypes.c_int()
WAIT = len(sys.argv) > 5 and sys.argv[5] == "--wait"
give_up = time.monotonic() + (30 if WAIT else 0)
while True:
    s = pa.pa_simple_new(None, b"picture-sound", PA_STREAM_RECORD, SOURCE.encode(), b"record",
                         ctypes.byref(spec), None, ctypes.byref(attr), ctypes.byref(err))
    if s or time.monotonic() > give_up:
        break
    time.sleep(0.01)
if not s:
    sys.exit("cannot record %s (error %d)" % (SOURCE, err.value))
connected = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
buf = ctypes.create_string_buffer(CHUNK * 2)
frames = 0
with open(RAW, "wb") as raw, open(LOG, "w") as log:
    log.write("# connected %d\n" % connected)
    end = time.monotonic() + SECONDS
    while time.monotonic() < end:
        if pa.pa_simple_read(s, buf, CHUNK * 2, ctypes.byref(err)) < 0:
            break  # the server went away
        now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        latency = pa.pa_simple_get_latency(s, ctypes.byref(err))
        frames += CHUNK
        raw.write(buf.raw)
        log.write("%d %d %d\n" % (frames, now, latency))
