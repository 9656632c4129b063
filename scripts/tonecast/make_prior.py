#!/usr/bin/env python3
"""Writes prior model files ("TCPR") for the tests: a generated prior of the shipped shape, a
small one, and one broken file for every check the reader makes. No trained prior exists;
the weights are seeded random numbers, small enough that the decoded amp stays finite.

Usage: make_prior.py <folder>
"""

import math
import os
import random
import struct
import sys

FEATURES = 74
CLIP_VALUES = 23


def layout_total(w1, w2, clip, latent, dec, width, kernel, n):
    per = 1 + n * (width * kernel + 2) + 1
    out_n = width * per + 61
    return ((FEATURES + 1) * w1 + w2 * (w1 + 1) + clip * (2 * w2 + CLIP_VALUES + 1)
            + latent * (clip + 1) + dec * (latent + 2) + out_n * (dec + 1))


def prior_bytes(w1, w2, clip, latent, dec, width, kernel, dilations, seed, count=None, weights=None,
                magic=b"TCPR", version=1):
    total = layout_total(w1, w2, clip, latent, dec, width, kernel, len(dilations))
    if count is None:
        count = total
    if weights is None:
        rng = random.Random(seed)
        weights = [rng.uniform(-0.1, 0.1) for _ in range(count)]
    head = magic + struct.pack("<9I", version, w1, w2, clip, latent, dec, width, kernel, len(dilations))
    head += struct.pack("<%dI" % len(dilations), *dilations)
    head += struct.pack("<I", count)
    return head + struct.pack("<%df" % len(weights), *weights)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    shipped = dict(w1=96, w2=64, clip=96, latent=24, dec=96, width=8, kernel=3,
                   dilations=[1, 2, 4, 8, 16, 32, 64])
    small = dict(w1=8, w2=6, clip=8, latent=4, dec=8, width=4, kernel=3, dilations=[1, 2, 4])
    write("shipped_shape.tcpr", prior_bytes(seed=7, **shipped))
    good = prior_bytes(seed=3, **small)
    write("small.tcpr", good)

    write("short.tcpr", good[:43])
    write("magic.tcpr", prior_bytes(seed=3, magic=b"TCPX", **small))
    write("version2.tcpr", prior_bytes(seed=3, version=2, **small))
    write("dilations17.tcpr", prior_bytes(seed=3, **dict(small, dilations=[1] * 17)))
    write("latent0.tcpr", prior_bytes(seed=3, **dict(small, latent=0)))
    write("latent257.tcpr", prior_bytes(seed=3, **dict(small, latent=257)))
    write("width65.tcpr", prior_bytes(seed=3, **dict(small, width=65)))
    write("kernel9.tcpr", prior_bytes(seed=3, **dict(small, kernel=9)))
    write("dilation0.tcpr", prior_bytes(seed=3, **dict(small, dilations=[1, 0, 4])))
    write("dilation4097.tcpr", prior_bytes(seed=3, **dict(small, dilations=[1, 4097, 4])))
    total = layout_total(small["w1"], small["w2"], small["clip"], small["latent"], small["dec"],
                         small["width"], small["kernel"], len(small["dilations"]))
    write("one_short.tcpr", prior_bytes(seed=3, count=total - 1, **small))
    write("trailing.tcpr", good + b"\0")
    # Widths whose true total is 2^64 + 63: a reader that lets the sum wrap sees 63 floats.
    wrapped = dict(w1=2**32 - 1, w2=2**31 - 44, clip=2**31, latent=2, dec=1, width=1, kernel=1,
                   dilations=[1])
    write("wrapped.tcpr", prior_bytes(seed=3, count=layout_total(
        *[wrapped[k] for k in ("w1", "w2", "clip", "latent", "dec", "width", "kernel")], 1) % 2**64,
        **wrapped))
    rng = random.Random(3)
    nan = [rng.uniform(-0.1, 0.1) for _ in range(total)]
    nan[total // 2] = math.nan
    write("nan.tcpr", prior_bytes(seed=3, weights=nan, **small))


if __name__ == "__main__":
    main()
