#!/usr/bin/env python3
"""Writes drum-splitter model files for the kit-extraction tests and benchmark.

No trained splitter is shipped, so the tests run the real reader, network and job on models
made here:

  router.bin   a small valid model whose masks depend on frequency alone: below about 260 Hz
               is kick, above about 6 kHz hat, snare between. It has two levels (one
               downsampling step), a dilated middle block and a decoder, so every layer kind
               runs; its blocks are identities on a channel that carries the bin's position.
  level1.bin   a valid model of one level: no downsampling and no decoder.
  mixed.bin    two small levels with random weights, biases and normalisations, for checking
               the forward pass against a plain reference.
  full.bin     (with --full) a model of the published size with random weights, for timing.
  broken-*.bin one file per error the model reader names.

Usage: make_split_models.py OUTPUT_FOLDER [--full]
"""
import json
import os
import random
import struct
import sys

MAGIC = b"BKSPLIT1"


def model_bytes(tensors, config, header_extra=None, magic=MAGIC):
    """tensors: list of (name, shape, values); the data part holds them back to back."""
    entries, data, offset = [], [], 0
    for name, shape, values in tensors:
        entries.append({"name": name, "shape": shape, "offset": offset})
        data.extend(values)
        offset += len(values)
    header = {"tensors": entries, "config": config}
    if header_extra is not None:
        header = header_extra(header)
    head = json.dumps(header).encode()
    body = struct.pack("<%de" % len(data), *data)
    return magic + struct.pack("<I", len(head)) + head + body


def zeros(n):
    return [0.0] * n


def block(prefix, ch):
    return [
        (prefix + ".c1.weight", [ch, ch, 3, 3], zeros(ch * ch * 9)),
        (prefix + ".c1.bias", [ch], zeros(ch)),
        (prefix + ".n1.weight", [ch], zeros(ch)),
        (prefix + ".n1.bias", [ch], zeros(ch)),
        (prefix + ".c2.weight", [ch, ch, 3, 3], zeros(ch * ch * 9)),
        (prefix + ".c2.bias", [ch], zeros(ch)),
        (prefix + ".n2.weight", [ch], zeros(ch)),
        (prefix + ".n2.bias", [ch], zeros(ch)),
    ]


def identity(ch_out, ch_in, first_in=0):
    w = zeros(ch_out * ch_in)
    for o in range(ch_out):
        w[o * ch_in + first_in + o] = 1.0
    return w


def router():
    ch = 4
    # Channel 0 carries g = 20 + 10 × position (10 … 30, where GELU is the identity), channel 2
    # the constant 20; channels 1 and 3 stay 0.
    inp = zeros(ch * 2 * 9)
    inp[(0 * 2 + 1) * 9 + 4] = 10.0  # centre tap of the position channel
    tensors = [("inp.weight", [ch, 2, 3, 3], inp), ("inp.bias", [ch], [20.0, 0.0, 20.0, 0.0])]
    tensors += block("enc.0", ch)
    down = zeros(ch * ch * 4)
    for o in range(ch):
        for k in range(4):
            down[(o * ch + o) * 4 + k] = 0.25
    tensors += [("down.0.weight", [ch, ch, 2, 2], down), ("down.0.bias", [ch], zeros(ch))]
    tensors += block("enc.1", ch)
    tensors += block("mid.0", ch)
    tensors += [("up.0.weight", [ch, ch], identity(ch, ch)), ("up.0.bias", [ch], zeros(ch))]
    tensors += [("fuse.0.weight", [ch, 2 * ch], identity(ch, 2 * ch, ch)), ("fuse.0.bias", [ch], zeros(ch))]
    tensors += block("dec.0", ch)
    # Logits: kick A·(t1 − g), hat A·(g − t2), snare 0, the rest far below.
    a = 40.0
    t1 = 20.0 + 10.0 * (2.0 * 12 / 1023 - 1.0)   # about bin 12 (260 Hz)
    t2 = 20.0 + 10.0 * (2.0 * 280 / 1023 - 1.0)  # about bin 280 (6 kHz)
    out_w, out_b = zeros(8 * ch), [-60.0] * 8
    out_w[0 * ch + 0], out_w[0 * ch + 2], out_b[0] = -a, a * t1 / 20.0, 0.0
    out_b[1] = 0.0
    out_w[3 * ch + 0], out_w[3 * ch + 2], out_b[3] = a, -a * t2 / 20.0, 0.0
    tensors += [("out.weight", [8, ch], out_w), ("out.bias", [8], out_b)]
    config = {"ch": [ch, ch], "down": [[2, 2]], "mid_dil": [2], "bins": 1024, "classes": 8}
    return tensors, config


def one_level(ch):
    """inp, enc.0, one middle block and out, all zero but the output biases."""
    tensors = [("inp.weight", [ch, 2, 3, 3], zeros(ch * 18)), ("inp.bias", [ch], zeros(ch))]
    tensors += block("enc.0", ch) + block("mid.0", ch)
    tensors += [("out.weight", [8, ch], zeros(8 * ch)), ("out.bias", [8], [float(c) for c in range(8)])]
    return tensors, {"ch": [ch], "down": [], "mid_dil": [4], "bins": 1024, "classes": 8}


def full(seed=1):
    """The published layout: four levels of 24, 48, 96, 192 channels, strides 2 × 2, four
    dilated middle blocks; random weights scaled to keep activations bounded."""
    return random_layout([24, 48, 96, 192], [[2, 2], [2, 2], [2, 2]], [1, 2, 4, 8], seed, False)


def mixed(seed=2):
    """Two small levels (5 and 9 channels: one group of five, then two of four and a channel
    left alone), a 2 × 1 stride and one dilated middle block, with random biases and
    normalisation weights, for checking the forward pass against a plain reference."""
    return random_layout([5, 9], [[2, 1]], [3], seed, True)


def random_layout(chs, down, mid, seed, affine):
    """Random weights in the layout given; with `affine`, random biases and normalisation
    weights and biases too (else 0, 1 and 0)."""
    rnd = random.Random(seed)

    def rand(n, fan_in):
        s = (1.0 / fan_in) ** 0.5
        return [rnd.uniform(-s, s) for _ in range(n)]

    def bias(n):
        return [rnd.uniform(-0.5, 0.5) for _ in range(n)] if affine else zeros(n)

    def conv3(name, o, i):
        w = rand(o * i * 9, i * 9)
        return [(name + ".weight", [o, i, 3, 3], w), (name + ".bias", [o], bias(o))]

    def norm(name, c):
        w = [rnd.uniform(0.5, 1.5) for _ in range(c)] if affine else [1.0] * c
        return [(name + ".weight", [c], w), (name + ".bias", [c], bias(c))]

    def blk(name, c):
        return conv3(name + ".c1", c, c) + norm(name + ".n1", c) + conv3(name + ".c2", c, c) + norm(name + ".n2", c)

    tensors = conv3("inp", chs[0], 2)
    for l, c in enumerate(chs):
        tensors += blk("enc.%d" % l, c)
        if l + 1 < len(chs):
            n, taps = chs[l + 1], down[l][0] * down[l][1]
            w = rand(n * c * taps, c * taps)
            tensors += [("down.%d.weight" % l, [n, c] + down[l], w), ("down.%d.bias" % l, [n], bias(n))]
    for i in range(len(mid)):
        tensors += blk("mid.%d" % i, chs[-1])
    for l in range(len(chs) - 2, -1, -1):
        c, deeper = chs[l], chs[l + 1]
        tensors += [("up.%d.weight" % l, [c, deeper], rand(c * deeper, deeper)), ("up.%d.bias" % l, [c], bias(c))]
        tensors += [("fuse.%d.weight" % l, [c, 2 * c], rand(2 * c * c, 2 * c)), ("fuse.%d.bias" % l, [c], bias(c))]
        tensors += blk("dec.%d" % l, c)
    tensors += [("out.weight", [8, chs[0]], rand(8 * chs[0], chs[0])), ("out.bias", [8], bias(8))]
    config = {"ch": chs, "down": down, "mid_dil": mid, "bins": 1024, "classes": 8}
    return tensors, config


def broken(tensors, config):
    """name → file content, one per error of the reader."""
    good = model_bytes(tensors, config)

    def with_config(**changes):
        c = dict(config)
        for k, v in changes.items():
            if v is None:
                c.pop(k, None)
            else:
                c[k] = v
        return model_bytes(tensors, c)

    def without(name):
        return model_bytes([t for t in tensors if t[0] != name], config)

    bad_json = b"{\n\"tensors\": [,]}"
    return {
        "broken-magic.bin": b"BKSPLIT2" + good[8:],
        "broken-short.bin": MAGIC + b"\x00\x00",
        "broken-header.bin": MAGIC + struct.pack("<I", 4000) + b"{}",
        "broken-json.bin": MAGIC + struct.pack("<I", len(bad_json)) + bad_json,
        "broken-tensors.bin": model_bytes(tensors, config, header_extra=lambda h: {"config": h["config"]}),
        "broken-data.bin": good[:-2],
        "broken-channels.bin": with_config(ch=None),
        "broken-strides.bin": with_config(down=None),
        "broken-config.bin": with_config(bins=512),
        "broken-inp.bin": without("inp.weight"),
        "broken-out.bin": without("out.weight"),
        "broken-layer.bin": without("enc.0.c1.weight"),
        "broken-groups.bin": model_bytes(*one_level(2)),
    }


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    tensors, config = router()
    files = {"router.bin": model_bytes(tensors, config), "level1.bin": model_bytes(*one_level(4)),
             "mixed.bin": model_bytes(*mixed())}
    files.update(broken(tensors, config))
    if "--full" in argv[2:]:
        files["full.bin"] = model_bytes(*full())
    for name, content in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
