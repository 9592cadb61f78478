#!/usr/bin/python3
"""Plays the port on the stand-in as a player would, through QEMU's monitor:
waits for the title on the screen, presses pad buttons (keys the guest's pad
turns into buttons), takes the screen's pictures and checks them against the
desktop's 320 x 240 ones scaled the same way, finds the laser in the sound
capture, and waits for the launcher to come back.

  drive.py LAUNCHES WxH LABEL RUN SHOTS PROJECT -- qemu ...
LAUNCHES: the port's launches in one boot, comma-separated: play (every
check), busy or absent (the sound fallback: the message, the title, the
force-quit). RUN holds the card, the monitor's socket, the
sound capture and the console's output; the pictures go to SHOTS as
LABEL-title.png and LABEL-day.png. Prints one line per check; exits 1 on a
fault."""
import itertools
import json
import os
import socket
import struct
import subprocess
import sys
import time
import wave

launches, size, label, run, shots, project = sys.argv[1:7]
launches = launches.split(',')
case = launches[0]
# SDL's reason, through ALSA, for each sound fallback's case.
REFUSALS = {'busy': 'Device or resource busy', 'absent': 'No such file or directory'}
card, sock_path, wav_path = os.path.join(run, 'card'), os.path.join(run, 'qmp'), os.path.join(run, 'sound.wav')
qemu = sys.argv[sys.argv.index('--') + 1:]
width, height = (int(v) for v in size.split('x'))
faults = []


def say(line):
    print(f'standin {label} {case}: {line}', flush=True)


def check(ok, line):
    say(('ok: ' if ok else 'FAULT: ') + line)
    if not ok:
        faults.append(line)
    return ok


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; comments skipped
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def reference(name):
    ppm = os.path.join(run, f'{name}.ppm')
    subprocess.run(['convert', os.path.join(project, 'docs', name + '.png'), '-depth', '8', 'ppm:' + ppm], check=True)
    return read_ppm(ppm)[2]


# Where SDL2 puts a 320 x 240 logical size on this screen: the largest 4:3
# box that fits, centred (its letterbox rule, the sizes rounded up; SDL
# versions may round a pixel apart).
def logical_box():
    if 320 / 240 > width / height:
        scale = width / 320
        w, h = width, -(-240 * scale // 1)
    else:
        scale = height / 240
        w, h = -(-320 * scale // 1), height
    w, h = int(w), int(h)
    return (width - w) // 2, (height - h) // 2, w, h


box = logical_box()


# The 320 x 240 picture seen through the box: each game pixel read at its
# centre on the screen.
def sample(pixels):
    bx, by, bw, bh = box
    out = bytearray()
    columns = [3 * (bx + int((x + 0.5) * bw / 320)) for x in range(320)]
    for y in range(240):
        row = (by + int((y + 0.5) * bh / 240)) * width * 3
        for c in columns:
            out += pixels[row + c:row + c + 3]
    return bytes(out)


# The game draws in 16-bit colour; SDL2 and the desktop's pictures widen it
# to 24 bits each in their own way, so colours are compared in 5-6-5 bits.
def same(a, b):
    a, b = (bytes(v & m for v, m in zip(x, itertools.cycle((0xf8, 0xfc, 0xf8)))) for x in (a, b))
    return sum(a[i:i + 3] == b[i:i + 3] for i in range(0, len(a), 3)) / (len(a) // 3)


def colours(pixels):
    return {pixels[i:i + 3] for i in range(0, len(pixels), 3)}


def box_pixels(pixels):
    bx, by, bw, bh = box
    return b''.join(pixels[((by + y) * width + bx) * 3:((by + y) * width + bx + bw) * 3] for y in range(bh))


def lit_box(pixels):
    """The smallest box holding every pixel that is not black."""
    rows = [y for y in range(height) if pixels[y * width * 3:(y + 1) * width * 3].strip(b'\0')]
    if not rows:
        return None
    left, right = width, -1
    for y in rows:
        line = pixels[y * width * 3:(y + 1) * width * 3]
        lead = len(line) - len(line.lstrip(b'\0'))
        trail = len(line) - len(line.rstrip(b'\0'))
        left = min(left, lead // 3)
        right = max(right, (len(line) - trail - 1) // 3)
    return left, rows[0], right - left + 1, rows[-1] - rows[0] + 1


class Monitor:
    def __init__(self, path):
        for _ in range(100):
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                time.sleep(0.1)
        self.lines = self.sock.makefile('r')
        self.lines.readline()
        self.run('qmp_capabilities')

    def run(self, command, **arguments):
        self.sock.sendall(json.dumps({'execute': command, 'arguments': arguments}).encode() + b'\n')
        while True:
            answer = json.loads(self.lines.readline())
            if 'event' not in answer:
                return answer

    def keys(self, *names, hold=200):
        self.run('send-key', keys=[{'type': 'qcode', 'data': n} for n in names], **{'hold-time': hold})
        time.sleep(hold / 1000 + 0.2)

    seen = None

    def screen(self):
        path = os.path.join(run, 'screen.ppm')
        self.run('screendump', filename=path)
        w, h, pixels = read_ppm(path)
        # Until the guest's driver sets its mode the screen has QEMU's size;
        # a program may also switch the output to another mode it lists.
        Monitor.seen = (w, h)
        return pixels if (w, h) == (width, height) else None


def returned(launch, seconds):
    """Whether the launcher's launch (counted from 1) came back to the
    frontend within the time."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(os.path.join(card, 'standin', f'returned.{launch}')):
            return True
        time.sleep(0.5)
    return False


def wait_for(monitor, what, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if qemu_process.poll() is not None:
            return None
        pixels = monitor.screen()
        if pixels is not None and what(pixels):
            return pixels
        time.sleep(1)
    return None


def save(pixels, name):
    ppm = os.path.join(run, f'{name}.ppm')
    with open(ppm, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (width, height) + pixels)
    subprocess.run(['convert', ppm, os.path.join(shots, name + '.png')], check=True)
    os.remove(ppm)


def sharpness(pixels, name):
    """Nearest scaling keeps the game's colours: the box holds just those of
    the 320 x 240 picture read through it; filtering would blend new ones."""
    inside, small = colours(box_pixels(pixels)), colours(sample(pixels))
    check(inside == small, f'{name}: sharp, the box holds {len(inside)} colours, the game drew {len(small)}')


def wav_frames(path):
    """The capture so far as mono samples, and its rate (QEMU writes the
    header's sizes only at the end, so the data is read as it stands)."""
    with open(path, 'rb') as f:
        data = f.read()
    channels, rate = struct.unpack('<HI', data[22:28])
    body = data[44:]
    body = body[:len(body) // (2 * channels) * 2 * channels]
    samples = struct.unpack('<%dh' % (len(body) // 2), body)
    return [sum(samples[i:i + channels]) // channels for i in range(0, len(samples), channels)], rate


def tone(samples, rate):
    """How long a sound is loud, in seconds, and its pitch by zero crossings,
    over its loud 10 ms blocks only: a starved guest plays a sound in pieces
    with silence between, so its span says little, its loud blocks much."""
    window = rate // 100
    blocks = [samples[i:i + window] for i in range(0, len(samples) - window + 1, window)]
    loud = [b for b in blocks if (sum(s * s for s in b) / window) ** 0.5 > 400]
    if not loud:
        return 0, 0
    # The gaps inside a block are exact zeros: the pitch is over the rest.
    sounding = [s for block in loud for s in block if s != 0]
    crossings = sum((a < 0) != (b < 0) for a, b in zip(sounding, sounding[1:]))
    return len(loud) / 100, crossings / 2 / (len(sounding) / rate)


def effect(name):
    with wave.open(os.path.join(project, 'data', name + '.wav')) as w:
        frames = w.readframes(w.getnframes())
        rate = w.getframerate()
    return tone(list(struct.unpack('<%dh' % (len(frames) // 2), frames)), rate)


def play(shot):
    """Every check of a port launched with its sound working, from the title
    on the screen to the next game begun."""
    save(shot, f'{label}-title')
    check(same(sample(shot), title) > 0.97,
          f'title like the desktop\'s at {same(sample(shot), title):.1%} of its pixels')
    sharpness(shot, 'title')
    # Held long enough for a game drawing slowly to see it.
    monitor.keys('a', hold=1500)
    shot = wait_for(monitor, lambda p: same(sample(p), day) > 0.6, 60)
    if not check(shot is not None, 'pad A at the title starts a day level'):
        return
    time.sleep(2)
    shot = monitor.screen()
    save(shot, f'{label}-day')
    check(same(sample(shot), day) > 0.6,
          f'day level like the desktop\'s picture at {same(sample(shot), day):.1%} of its pixels')
    sharpness(shot, 'day')
    lit = lit_box(shot)
    check(lit is not None and all(abs(a - b) <= 1 for a, b in zip(lit, box)),
          f'the picture\'s box (x, y, width, height) is {lit}: 4:3 and centred')
    before, rate = wav_frames(wav_path)
    quiet = tone(before[-rate:], rate)
    # The game's three sounds; a sound in pieces is measured roughly,
    # so the one heard must be nearer the laser than the others.
    wanted, others = effect('laser'), [effect('shot'), effect('move')]
    # A slow guest may read the pad only every second or so, plays
    # late and stretches a sound with gaps: after each press, wait
    # for the first loud block, then measure the 1.5 s of sound from
    # it. A short press first (held long, FIRE fires again once the
    # missile is gone), then two long ones for a slow guest.
    heard = (0, 0)
    for press, hold in enumerate((300, 1500, 1500)):
        start = len(wav_frames(wav_path)[0])
        monitor.keys('a', hold=hold)
        deadline = time.time() + 40
        while time.time() < deadline:
            samples = wav_frames(wav_path)[0][start:]
            first = next((i for i in range(0, len(samples) - rate // 100, rate // 100)
                          if tone(samples[i:i + rate // 100], rate)[0]), None)
            if first is not None and len(samples) >= first + 3 * rate // 2:
                heard = tone(samples[first:first + 3 * rate // 2], rate)
                break
            time.sleep(1)
        if heard[0] > 0:
            break
    nearest = all(abs(heard[1] - wanted[1]) < abs(heard[1] - other[1]) for other in others)
    check(quiet[0] == 0 and abs(heard[0] - wanted[0]) < 0.4 * wanted[0] and nearest,
          f'FIRE sounds the laser (press {press + 1}): loud {heard[0]:.2f} s at {heard[1]:.0f} Hz '
          f'(laser.wav {wanted[0]:.2f} s at {wanted[1]:.0f} Hz, the others at '
          f'{" and ".join(f"{o[1]:.0f}" for o in others)} Hz; the second before silent: {quiet[0] == 0})')
    # gptokeyb sends SELECT as a tap once it is let go (it may be
    # half of SELECT + START): the game holds a tap until read.
    monitor.keys('e', hold=300)
    shot = wait_for(monitor, lambda p: same(sample(p), title) > 0.97, 60)
    if check(shot is not None, 'SELECT in play leaves the game: the title again'):
        monitor.keys('a', hold=1500)
        check(wait_for(monitor, lambda p: same(sample(p), day) > 0.6, 60) is not None,
              'pad A starts the next game')


title = reference('title')
day = reference('day')
log = open(os.path.join(run, 'console.txt'), 'w')
qemu_process = subprocess.Popen(qemu, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
started = time.time()
monitor = Monitor(sock_path)
say(f'booting; the game should fill x {box[0]} y {box[1]}, {box[2]} x {box[3]}')


for launch, case in enumerate(launches, 1):
    # The first launch follows the boot; the others, the last launch's end.
    shot = wait_for(monitor, lambda p: same(sample(p), title) > 0.97, 300 if launch == 1 else 120)
    if not check(shot is not None, f'{case}: the title on the screen ({time.time() - started:.0f} s after power on; '
                                   f'the output last seen (width, height): {Monitor.seen})'):
        break
    messages = os.path.join(card, 'standin', 'messages.txt')
    said = open(messages).read() if os.path.exists(messages) else ''
    if case == 'play':
        check(not said, f'no message on the screen: {said.strip()!r}')
        play(shot)
    else:
        # The refusal the case makes, not another: a killed game's leftover
        # sound state once turned the busy card's into "Invalid argument".
        check('playing without sound' in said and REFUSALS[case] in said,
              f'{case}: the sound fallback on the screen, for "{REFUSALS[case]}": {said.strip()!r}')
    monitor.keys('e', 's', hold=800)
    if not check(returned(launch, 60), f'{case}: SELECT + START ends the port, and the launcher returns'):
        break

try:
    qemu_process.wait(30)
except subprocess.TimeoutExpired:
    monitor.run('quit')
    qemu_process.wait(10)
say(f'{time.time() - started:.0f} s in all')
sys.exit(1 if faults else 0)
